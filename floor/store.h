// The floor's store: every run of every station, in one database.  One
// interface, two implementations with one schema and the same behaviour
// (store_sqlite.cc: a file, the embedded default; store_postgres.cc: a
// PostgreSQL server for a floor of many stations), tested by one suite.
//
// Every change is one transaction and a call that changes returns only
// once it is committed; every query binds its values as parameters.
#ifndef FLOOR_STORE_H
#define FLOOR_STORE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "delivery/upload.h"
#include "record/record.h"

namespace shopfloor {

// The database cannot be reached or refused a change; what() says which
// database and what failed.  `passing` when trying again later may succeed
// (connection lost, disk full, busy): the server answers 503 then.
struct StoreError : std::runtime_error {
    StoreError(const std::string& what, bool passing) : std::runtime_error(what), passing(passing) {}
    bool passing;
};

// A run as it arrives: the two logs as they are, the record the floor
// read from them (limits applied), and who brought it.
struct NewRun {
    std::string protocol_log, screen_log;  // bytes, stored unchanged
    std::string identity;                  // delivery::run_identity of the two logs
    record::RunRecord record;
    std::string station;  // the station the run came from ("" when imported without one)
    std::optional<delivery::StationFacts> facts;  // the station's file, when there is one
    std::string arrived_at;  // UTC, ISO 8601 with Z ("2026-12-17T11:42:05Z")
};

struct Added {
    int64_t id = 0;
    bool added = false;  // false: the same two logs were there already (id is that run's)
    std::string outcome;  // "PASS", "FAIL", "ABORTED" (of the stored run)
};

// One line of a list of runs.
struct RunRow {
    int64_t id = 0;
    std::string serial, start_time, station, outcome, failing_phase, first_failure, arrived_at;
    std::optional<int> board_number;
    std::optional<double> duration_s;
    int attempt = 0;  // the board's runs by start time, 1 for its first (0 without a serial)
};

struct RunFilter {
    std::string serial, station, outcome;  // "" for any
    std::string from, to;                  // start dates, "YYYY-MM-DD", inclusive; "" for open
    int limit = 100;                       // 1..1000
    int offset = 0;
};

// One day's yield, over the boards whose first run (at that station, when
// one is named) started that day: units, how many passed their first run
// and how many their last, and the runs after the first (retests).
// `runs`: every run that started that day (at that station), a board's or
// one without a serial.
struct YieldDay {
    std::string day;  // "YYYY-MM-DD"
    int64_t runs = 0, units = 0, first_pass = 0, final_pass = 0, retests = 0;
};

enum class Log { protocol, screen };

class Store {
public:
    virtual ~Store() = default;
    // Adds the run unless one with its identity is there; committed on return.
    virtual Added add_run(const NewRun& run) = 0;
    // Newest first (by start time, then id).
    virtual std::vector<RunRow> runs(const RunFilter& filter) = 0;
    // The run's record as ktr620record --json gives it, with "id", "station",
    // "duration_s", "arrived_at", "attempt" and "station_facts" added.
    virtual std::optional<nlohmann::json> run(int64_t id) = 0;
    virtual std::optional<std::string> log(int64_t id, Log which) = 0;
    // Every run of the board in time order (attempt 1, 2, ...).
    virtual std::vector<RunRow> unit(const std::string& serial) = 0;
    virtual std::vector<YieldDay> yield(const std::string& from, const std::string& to,
                                        const std::string& station) = 0;
    // Throws StoreError when the database does not answer.
    virtual void ping() = 0;
};

// Opens `db` — a file path (SQLite, WAL mode; created when missing) or a
// postgresql:// URL — and applies the migrations it lacks.
std::unique_ptr<Store> open_store(const std::string& db);

}  // namespace shopfloor

#endif
