// A run's record as JSON.
#include "record/json_record.h"

#include <cmath>

namespace record {

namespace {

nlohmann::json line_json(const LogLine& l) {
    return {{"text", l.text}, {"log", l.where.log}, {"line", l.where.line}};
}

nlohmann::json source_json(const SourceFile& f) {
    nlohmann::json j = {{"path", f.path}, {"present", f.present}};
    if (f.present) j["line_ends"] = f.line_ends;
    return j;
}

}  // namespace

nlohmann::json to_json(const RunRecord& r) {
    nlohmann::json j;
    j["dut_id"] = r.dut_id;
    j["start_time"] = r.start_time;
    j["outcome"] = name_of(r.result);
    j["verdict"] = name_of(r.verdict);
    j["end"] = r.end == EndKind::unknown ? nlohmann::json(nullptr) : nlohmann::json(name_of(r.end));
    j["error_count"] = r.error_count ? nlohmann::json(*r.error_count) : nlohmann::json(nullptr);
    j["failing_phase"] = r.failing_phase.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.failing_phase);
    j["first_failure"] = r.first_failure.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.first_failure);
    j["board_number"] = r.board_number ? nlohmann::json(*r.board_number) : nlohmann::json(nullptr);
    j["board_numbers"] = r.board_numbers;
    j["board"] = r.board;
    j["configuration"] = r.configuration;
    nlohmann::json phases = nlohmann::json::array();
    for (const Phase& p : r.phases) {
        nlohmann::json measurements = nlohmann::json::object();
        for (const Measurement& m : p.measurements) {
            nlohmann::json mj = {{"value", m.value}, {"units", m.units}};
            if (!m.not_measured.empty()) {
                mj["value"] = nullptr;
                mj["not_measured"] = m.not_measured;
            } else if (!std::isfinite(m.value)) {  // printf's inf or nan: no JSON number
                mj["value"] = nullptr;
                mj["text"] = std::isnan(m.value) ? "nan" : m.value > 0 ? "inf" : "-inf";
            }
            if (m.min) mj["min"] = *m.min;
            if (m.max) mj["max"] = *m.max;
            if (m.within_limits) mj["outcome"] = *m.within_limits ? "PASS" : "FAIL";
            measurements[m.name] = std::move(mj);
        }
        nlohmann::json errors = nlohmann::json::array();
        for (const LogLine& l : p.errors) errors.push_back(line_json(l));
        nlohmann::json pj = {{"name", p.name},
                             {"outcome", name_of(p.result)},
                             {"measurements", std::move(measurements)},
                             {"errors", std::move(errors)}};
        if (!p.reason.empty()) pj["reason"] = p.reason;
        phases.push_back(std::move(pj));
    }
    j["phases"] = std::move(phases);
    j["source"] = {{"protocol", source_json(r.protocol)}, {"screen", source_json(r.screen)}};
    nlohmann::json unrecognised = nlohmann::json::array();
    for (const LogLine& l : r.unrecognised) unrecognised.push_back(line_json(l));
    j["unrecognised"] = std::move(unrecognised);
    j["notes"] = r.notes;
    return j;
}

}  // namespace record
