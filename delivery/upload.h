// A run's delivery from a test PC's station to the floor's server: the
// two halves (station/ sends, floor/ receives) share this header.
//
//     POST /api/runs                      Authorization: Bearer <token>
//     multipart/form-data:
//       protocol   the protocol log, byte for byte as the utility wrote it
//       screen     the screen log, byte for byte (empty when there is none)
//       station    station.json: what only the station knows (below)
//
// Answers (JSON): 201 {"id", "outcome", "url"} a new run, committed;
// 200 the same for a run the server already holds (same two logs);
// 400 {"error"} files that are no run (the reader's reason) or a bad form;
// 401 no or an unknown token, 403 a token of another station than the one
// named; 413 a body past the server's limit; 5xx the server cannot store it
// now (the station keeps the run and delivers it later).
#ifndef DELIVERY_UPLOAD_H
#define DELIVERY_UPLOAD_H

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace delivery {

inline constexpr const char* kRunsPath = "/api/runs";
inline constexpr const char* kProtocolField = "protocol";
inline constexpr const char* kScreenField = "screen";
inline constexpr const char* kStationField = "station";

// The file of what only the station knows, kept beside the two logs in
// each run's folder of the archive and sent as the `station` field.
inline constexpr const char* kStationFileName = "station.json";

struct StationFacts {
    std::string station;         // the station's name (its token must be that station's)
    std::string operator_name;   // --operator, "" when not given
    std::string process_start;   // the utility's process, local time ISO 8601 ("2026-12-17T14:42:05")
    std::string process_end;
    double duration_s = 0;       // end - start, seconds
    std::string utility_sha256;  // the utility's file, lowercase hex
    std::optional<int> exit_code;  // none when the utility was killed
    // The runs waiting undelivered in the station's archive beside this one
    // when it was sent; none in the archive's own file, and from stations
    // that did not say.
    std::optional<int64_t> waiting;
};

// JSON keys: station, operator, process_start, process_end, duration_s,
// utility_sha256, exit_code (null when killed); waiting, only when known
// (older stations' files lack it).
nlohmann::json to_json(const StationFacts& f);
// Throws std::runtime_error saying which key is missing or of the wrong type.
StationFacts station_facts_from_json(const nlohmann::json& j);

}  // namespace delivery

#endif
