// Bringing folders of logs into the floor's store: a station's archive
// (a folder per run with its two logs, its JSON record and station.json),
// another PC's archive, or plain folders of old logs.  Each run goes
// through the same reader and gets the same identity as an uploaded one,
// so that importing twice, or importing what was also uploaded, adds
// nothing.
#ifndef FLOOR_IMPORT_H
#define FLOOR_IMPORT_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "floor/store.h"
#include "record/limits.h"

namespace shopfloor {

struct ImportOptions {
    std::string station;                   // names every run's station; "" for the station's
                                           // file's (station.json), else none
    std::optional<record::Limits> limits;  // applied to every record, as the server does
};

// A file that was looked at and not imported, or a run imported with a
// remark (a station.json that could not be read: the run is imported
// without the station's facts).
struct ImportProblem {
    std::string path;    // UTF-8
    std::string reason;  // the reader's reason, what is wrong
};

struct ImportCounts {
    int64_t found = 0;    // protocol logs found
    int64_t added = 0;    // runs new to the store
    int64_t already = 0;  // runs the store held already (the same two logs)
    int64_t refused = 0;  // files that are no run (found - added - already)
};

struct ImportReport {
    ImportCounts counts;
    std::vector<ImportProblem> refused;  // one per refused file, with its reason
    std::vector<ImportProblem> remarks;  // imported, with a remark (or a folder that could not be listed)
};

// Called after each run found (added, already there or refused), with the
// counts so far and the path of the protocol log just done: the program
// shows a progress line from it.
using ImportProgress = std::function<void(const ImportCounts& so_far, const std::filesystem::path& log)>;

// Imports every run below each of `dirs` (a folder searched recursively,
// or one protocol log) into `store`: a thread reads the runs while the
// calling one stores them, a few hundred runs (or half a second's) a
// transaction (Store::add_runs); `progress` is called on the calling
// thread once a run's batch is committed.  A file that is no run is
// counted and reported, and the import goes on.  Throws StoreError when
// the store fails (the batches before are kept: an import started again
// adds only what is missing).
ImportReport import_runs(Store& store, const std::vector<std::filesystem::path>& dirs,
                         const ImportOptions& options, const ImportProgress& progress = nullptr);

// The moment now as the store keeps it: UTC, ISO 8601 with Z.
std::string utc_now_iso8601();

}  // namespace shopfloor

#endif
