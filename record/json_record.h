// A run's record as JSON, in the shape of a hardware test record: dut_id,
// start_time, outcome, error_count, board, configuration, phases (each with
// outcome, measurements and error lines), source, unrecognised lines.
#ifndef RECORD_JSON_RECORD_H
#define RECORD_JSON_RECORD_H

#include <nlohmann/json.hpp>

#include "record/record.h"

namespace record {

nlohmann::json to_json(const RunRecord& r);

}  // namespace record

#endif
