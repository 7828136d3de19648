// A run's record as JSON.
#include "record/json_record.h"

#include <cmath>
#include <limits>

namespace record {

namespace {

// The nested braces become an object, not an array, because each inner pair begins with a string.
// line_of reads the same three keys back, so a key renamed here has to be renamed there too.
nlohmann::json line_json(const LogLine& l) {
    return {{"text", l.text}, {"log", l.where.log}, {"line", l.where.line}};
}

nlohmann::json source_json(const SourceFile& f) {
    nlohmann::json j = {{"path", f.path}, {"present", f.present}};
    // An absent file has no line ends to tell: the key is left out, and source_of then leaves the
    // field empty.
    if (f.present) j["line_ends"] = f.line_ends;
    return j;
}

LogLine line_of(const nlohmann::json& j) {
    return {j.at("text").get<std::string>(), {j.at("log").get<std::string>(), j.at("line").get<int>()}};
}

SourceFile source_of(const nlohmann::json& j) {
    SourceFile f;
    f.path = j.at("path").get<std::string>();
    f.present = j.at("present").get<bool>();
    if (f.present) f.line_ends = j.value("line_ends", "");
    return f;
}

// An absent key, a null and a value that is no string all read as empty, without an exception.
// This undoes the null to_json writes for an empty failing_phase or first_failure.
std::string text_or_empty(const nlohmann::json& j, const char* key) {
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// The enumerator whose name_of is `name`.
template <typename E>
E named(const std::string& name, std::initializer_list<E> all, E otherwise) {
    // Compared through name_of, which to_json writes with, so both directions share one spelling.
    // A name that matches nothing in the list gives `otherwise` and does not throw, so a new
    // enumerator must be added to the caller's list or it will not read back.
    for (E e : all)
        if (name == name_of(e)) return e;
    return otherwise;
}

}  // namespace

// Keys read with at() are required, and a missing one throws: dut_id, start_time, outcome and
// phases here, and name, outcome, measurements and errors in each phase. The other top-level keys
// may be absent, and their fields then keep their defaults.
RunRecord from_json(const nlohmann::json& j) {
    RunRecord r;
    r.dut_id = j.at("dut_id").get<std::string>();
    r.start_time = j.at("start_time").get<std::string>();
    r.result = named(j.at("outcome").get<std::string>(), {Outcome::pass, Outcome::fail, Outcome::aborted},
                     Outcome::aborted);
    r.verdict = named(j.value("verdict", "none"),
                      {VerdictKind::none, VerdictKind::success, VerdictKind::errors}, VerdictKind::none);
    // EndKind::unknown is not in the list: to_json writes it as null, text_or_empty makes an empty
    // string of that, and the fallback brings unknown back.
    r.end = named(text_or_empty(j, "end"),
                  {EndKind::verdict, EndKind::failure, EndKind::interrupted, EndKind::cut}, EndKind::unknown);
    // Null leaves the count unset, which is not the same as a count of 0.
    if (j.contains("error_count") && !j["error_count"].is_null()) r.error_count = j["error_count"].get<int>();
    r.failing_phase = text_or_empty(j, "failing_phase");
    r.first_failure = text_or_empty(j, "first_failure");
    if (j.contains("board_number") && !j["board_number"].is_null())
        r.board_number = j["board_number"].get<int>();
    if (j.contains("board_numbers")) r.board_numbers = j["board_numbers"].get<std::vector<int>>();
    if (j.contains("board")) r.board = j["board"].get<std::map<std::string, std::string>>();
    if (j.contains("configuration"))
        r.configuration = j["configuration"].get<std::map<std::string, std::string>>();
    for (const nlohmann::json& pj : j.at("phases")) {
        Phase p;
        p.name = pj.at("name").get<std::string>();
        p.result = named(pj.at("outcome").get<std::string>(),
                         {PhaseOutcome::pass, PhaseOutcome::fail, PhaseOutcome::skip,
                          PhaseOutcome::not_reached, PhaseOutcome::aborted, PhaseOutcome::missing},
                         PhaseOutcome::missing);
        for (const auto& [name, mj] : pj.at("measurements").items()) {
            Measurement m;
            m.name = name;
            m.units = mj.value("units", "");
            const nlohmann::json& v = mj.at("value");
            // A null value is one of two cases: a number JSON cannot hold, named by "text", or a
            // value that was not measured, with the reason in "not_measured". With "text" of
            // "-inf" the value is minus infinity; with no "text" it is NaN.
            if (v.is_number()) {
                m.value = v.get<double>();
            } else {
                const std::string t = text_or_empty(mj, "text");
                m.value = t == "inf"    ? std::numeric_limits<double>::infinity()
                          : t == "-inf" ? -std::numeric_limits<double>::infinity()
                                        : std::numeric_limits<double>::quiet_NaN();
                m.not_measured = text_or_empty(mj, "not_measured");
            }
            if (mj.contains("min")) m.min = mj["min"].get<double>();
            if (mj.contains("max")) m.max = mj["max"].get<double>();
            // Three states: without the key the measurement has no judgement, "PASS" is true and
            // anything else false.
            if (mj.contains("outcome")) m.within_limits = mj["outcome"] == "PASS";
            p.measurements.push_back(std::move(m));
        }
        for (const nlohmann::json& e : pj.at("errors")) p.errors.push_back(line_of(e));
        p.reason = text_or_empty(pj, "reason");
        r.phases.push_back(std::move(p));
    }
    // Once "source" is there, both of its files must be too, or at() throws.
    if (j.contains("source")) {
        r.protocol = source_of(j["source"].at("protocol"));
        r.screen = source_of(j["source"].at("screen"));
    }
    if (j.contains("unrecognised"))
        for (const nlohmann::json& l : j["unrecognised"]) r.unrecognised.push_back(line_of(l));
    if (j.contains("notes")) r.notes = j["notes"].get<std::vector<std::string>>();
    return r;
}

// Writes the fields as they stand and derives nothing: failing_phase and first_failure have to be
// filled in beforehand. Unset top-level values are written as null so that their keys are always
// there.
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
    // Made an array at once, since a default json is null and a run without phases would otherwise
    // give null in place of an empty list.
    nlohmann::json phases = nlohmann::json::array();
    for (const Phase& p : r.phases) {
        nlohmann::json measurements = nlohmann::json::object();
        for (const Measurement& m : p.measurements) {
            nlohmann::json mj = {{"value", m.value}, {"units", m.units}};
            // The reason takes precedence over the number: whatever m.value holds, null is
            // written, and from_json gives NaN back.
            if (!m.not_measured.empty()) {
                mj["value"] = nullptr;
                mj["not_measured"] = m.not_measured;
            } else if (!std::isfinite(m.value)) {  // printf's inf or nan: no JSON number
                // Put in by hand, although dump() would print null for such a number anyway: the
                // object in memory then equals its parsed text, and "text" keeps which of the
                // three it was.
                mj["value"] = nullptr;
                mj["text"] = std::isnan(m.value) ? "nan" : m.value > 0 ? "inf" : "-inf";
            }
            if (m.min) mj["min"] = *m.min;
            if (m.max) mj["max"] = *m.max;
            if (m.within_limits) mj["outcome"] = *m.within_limits ? "PASS" : "FAIL";
            // Keyed by name, so a name has to be unique within its phase: a second one would
            // replace the first.
            measurements[m.name] = std::move(mj);
        }
        nlohmann::json errors = nlohmann::json::array();
        for (const LogLine& l : p.errors) errors.push_back(line_json(l));
        nlohmann::json pj = {{"name", p.name},
                             {"outcome", name_of(p.result)},
                             {"measurements", std::move(measurements)},
                             {"errors", std::move(errors)}};
        // Written only when there is one; from_json takes a missing key as an empty reason.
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
