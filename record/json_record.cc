#include "record/json_record.h"

namespace record {

nlohmann::json to_json(const run_record&) {
    return nlohmann::json::object();
}

}  // namespace record
