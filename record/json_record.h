// A run's record as JSON, in the shape of a hardware test record: dut_id,
// start_time, outcome, error_count, board, configuration, phases (each with
// outcome, measurements and error lines), source, unrecognised lines.
#ifndef RECORD_JSON_RECORD_H
#define RECORD_JSON_RECORD_H

#include <nlohmann/json.hpp>

#include "record/record.h"

namespace record {

nlohmann::json to_json(const RunRecord& r);

// The record back from its JSON (to_json's, or the floor's with its keys
// added, which are passed over): to_json(from_json(j)) gives j's keys
// back.  A phase's measurements come in the order of their names (a JSON
// object keeps no other).  Throws nlohmann::json::exception when `j` is
// not of that shape.
RunRecord from_json(const nlohmann::json& j);

}  // namespace record

#endif
