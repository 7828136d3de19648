// Reading a run's record from its two logs.
#ifndef RECORD_READER_H
#define RECORD_READER_H

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "record/record.h"

namespace record {

// An input that cannot be read or is not a run's logs; what() names it and
// says what is wrong.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One run: `path` is a directory holding one board's pair of logs, or the
// protocol log's path (its screen log is found beside it by the naming
// rules: protocN.log with screenN.log, protocol.log with screen.log).  The
// logs are only read.  A log cut at any byte gives an ABORTED record with
// what was read.
RunRecord read_run(const std::filesystem::path& path);

// The record read from the two logs' bytes (the screen log's may be empty
// when there is none); the names are what `source` reports.  No I/O.
RunRecord read_run_from_bytes(const std::string& protocol_log, const std::string& screen_log,
                              const std::string& protocol_name, const std::string& screen_name);

// Sets the board numbers that the protocol log's name gives (read_run
// does): protoc1.log 1 and {0, 1}, protocN.log N and {N}, none for
// protocol.log and any other name.
void name_board(RunRecord& r, const std::string& protocol_name);

// Every run below `root`, directories searched recursively: each protocol
// log found (protoc1.log ... protoc8.log, protocol.log) handed to `visit`
// as it is found, in a stable order (by name, directory by directory), so
// that nothing grows with the number of runs; `root` itself when it is a
// file.  A directory that cannot be listed goes to `unlisted` with the
// reason, and the search goes on.
void for_each_run_log(const std::filesystem::path& root,
                      const std::function<void(const std::filesystem::path&)>& visit,
                      const std::function<void(const std::filesystem::path&, const std::string&)>& unlisted);

// The same, collected (a directory that cannot be listed is left out).
std::vector<std::filesystem::path> find_runs(const std::filesystem::path& root);

}  // namespace record

#endif
