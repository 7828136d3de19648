/*
 * Turns station facts into JSON and back. Required keys are read through field, which turns a
 * missing key or a failed conversion into a runtime_error naming that key. The two optional facts
 * are looked up first, because for them an absent key and a null both mean no value.
 */
#include "delivery/upload.h"

#include <stdexcept>

namespace delivery {

nlohmann::json to_json(const StationFacts& f) {
    nlohmann::json j = {
        {"station", f.station},
        {"operator", f.operator_name},
        {"process_start", f.process_start},
        {"process_end", f.process_end},
        {"duration_s", f.duration_s},
        {"utility_sha256", f.utility_sha256},
        {"exit_code", f.exit_code ? nlohmann::json(*f.exit_code) : nlohmann::json(nullptr)},
    };
    // Left out when unknown, whereas exit_code is written as null.
    if (f.waiting) j["waiting"] = *f.waiting;
    return j;
}

namespace {

template <typename T>
T field(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end()) throw std::runtime_error(std::string("station facts: no \"") + key + "\"");
    try {
        return it->get<T>();
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error(std::string("station facts: \"") + key + "\" is of the wrong type");
    }
}

}  // namespace

StationFacts station_facts_from_json(const nlohmann::json& j) {
    if (!j.is_object()) throw std::runtime_error("station facts: not a JSON object");
    StationFacts f;
    f.station = field<std::string>(j, "station");
    f.operator_name = field<std::string>(j, "operator");
    f.process_start = field<std::string>(j, "process_start");
    f.process_end = field<std::string>(j, "process_end");
    f.duration_s = field<double>(j, "duration_s");
    f.utility_sha256 = field<std::string>(j, "utility_sha256");
    const auto code = j.find("exit_code");
    // Null is sorted out before the call, since field would report it as a wrong type.
    if (code != j.end() && !code->is_null()) f.exit_code = field<int>(j, "exit_code");
    const auto waiting = j.find("waiting");
    if (waiting != j.end() && !waiting->is_null()) {
        // The type is tested before the value is read: 2.5 or a string is refused here, as is -1.
        if (!waiting->is_number_integer() || waiting->get<int64_t>() < 0)
            throw std::runtime_error("station facts: \"waiting\" is no count of runs");
        f.waiting = waiting->get<int64_t>();
    }
    return f;
}

}  // namespace delivery
