// The station's archive: every run kept in a folder of its own,
//
//     <archive>/<serial>/<date>_<time>_B<n>/    (no serial: unknown/)
//         protocN.log, screenN.log    the logs, byte for byte
//         record.json                 the run's record, as ktr620record --json gives it
//         station.json                what only the station knows (delivery/upload.h)
//         delivery.json               with a server: waiting, delivered or rejected (why)
//     <archive>/.waiting/<date>_<time>_B<n>_<serial>    one per run waiting for the server
//
// A run's folder is made under a temporary name and renamed into place
// whole; a name already taken is never reused (a suffix -2, -3 ...).  A
// marker (delivery.json, a waiting entry) is written under a temporary
// name and renamed over its own.
#ifndef STATION_ARCHIVE_H
#define STATION_ARCHIVE_H

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "delivery/upload.h"

namespace station {

inline constexpr const char* kRecordFileName = "record.json";
inline constexpr const char* kDeliveryFileName = "delivery.json";
inline constexpr const char* kWaitingFolderName = ".waiting";

// A run's two logs, by name and content (the screen log's empty when
// there is none).
struct RunLogs {
    std::string protocolName, screenName;
    std::string protocol, screen;
};

// A run that cannot be kept: what() is the reason as Windows-1251 text for
// the console (texts.h).
struct KeepError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The run's folder name: its start "YYYY-MM-DD_hh-mm-ss" (from the logs,
// else `fallbackStart`, an ISO 8601 time) and "_B<board>".
std::string runFolderName(const std::string& startTime, const std::string& fallbackStart, int32_t board);
// The serial's folder: the serial with every character but letters,
// digits, '-', '_' and '.' made '_'; "unknown" for none.
std::string serialFolderName(const std::string& serial);

// What the logs say of the run, for its place in the archive and its
// record.json ("" when the logs could not be read as a run: no such file).
struct RunSummary {
    std::string serial;
    std::string startTime;  // ISO 8601, "" when the logs lack it
    std::string recordJson;
};

// The summary of a run read from its logs (record/reader.h).
RunSummary summaryOf(const RunLogs& logs);

// Keeps a run; with `waiting` it is marked waiting for the server.
// Returns its folder.  Throws KeepError; nothing of the run is left in
// the archive then.
std::filesystem::path keepRun(const std::filesystem::path& archive, const RunLogs& logs,
                              const RunSummary& run, const delivery::StationFacts& facts, int32_t board,
                              bool waiting);

// The runs waiting for the server, oldest first: their folders.
std::vector<std::filesystem::path> waitingRuns(const std::filesystem::path& archive);

enum class DeliveryState { waiting, delivered, rejected };

// Marks a run's folder (delivery.json: the state, the server's status and
// answer or the reason); delivered and rejected runs leave the waiting list.
void markRun(const std::filesystem::path& archive, const std::filesystem::path& run, DeliveryState state,
             int status, const std::string& answer);

// A kept run's logs, read back for its delivery (their names from the
// folder's protocol log).  Throws std::runtime_error naming what is missing.
RunLogs keptLogs(const std::filesystem::path& run);

}  // namespace station

#endif
