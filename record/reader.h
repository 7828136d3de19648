// Reading a run's record from its two logs.
#ifndef RECORD_READER_H
#define RECORD_READER_H

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "record/record.h"

namespace record {

// An input that cannot be read or is not a run's logs; what() names it and
// says what is wrong.
struct read_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One run: `path` is a directory holding one board's pair of logs, or the
// protocol log's path (its screen log is found beside it by the naming
// rules: protocN.log with screenN.log, protocol.log with screen.log).  The
// logs are only read.  A log cut at any byte gives an ABORTED record with
// what was read.
run_record read_run(const std::filesystem::path& path);

// The record read from the two logs' bytes (the screen log's may be empty
// when there is none); the names are what `source` reports.  No I/O.
run_record read_run_from_bytes(const std::string& protocol_log, const std::string& screen_log,
                               const std::string& protocol_name, const std::string& screen_name);

// Every run below `root`, directories searched recursively: each protocol
// log found (protoc1.log ... protoc8.log, protocol.log), in a stable order.
std::vector<std::filesystem::path> find_runs(const std::filesystem::path& root);

// The same as the paths' native strings: without the parts a path keeps,
// a list of many runs takes a fifth of the memory.
std::vector<std::filesystem::path::string_type> find_run_logs(const std::filesystem::path& root);

}  // namespace record

#endif
