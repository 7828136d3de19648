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
#include <map>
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
// `gave_way`: the database undid the transaction for another one's sake
// (a deadlock, a serialization failure); smaller transactions may pass.
struct StoreError : std::runtime_error {
    StoreError(const std::string& what, bool passing, bool gave_way = false)
        : std::runtime_error(what), passing(passing), gave_way(gave_way) {}
    bool passing;
    bool gave_way;
};

// A run as it arrives: the two logs as they are, the record the floor
// read from them (limits applied), and who brought it.
struct NewRun {
    std::string protocol_log, screen_log;  // bytes, stored unchanged
    std::string identity;                  // delivery::run_identity of the two logs
    record::RunRecord record;
    std::string station;  // the station the run came from ("" when imported without one)
    std::optional<delivery::StationFacts> facts;  // the station's file, when there is one
    std::string arrived_at;                       // UTC, ISO 8601 with Z ("2026-12-17T11:42:05Z")
};

struct Added {
    int64_t id = 0;
    bool added = false;   // false: the same two logs were there already (id is that run's)
    std::string outcome;  // "PASS", "FAIL", "ABORTED" (of the stored run)
};

// What became of one run of a batch (Store::add_runs): added or there
// already, or the store's failure for it (nothing of that run is kept).
struct BatchAdded {
    Added added;
    std::optional<StoreError> error;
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

// A run's identification as its record gives it: the board's fields and
// the configuration's, by group and name ("board.pld_version",
// "configuration.dpram"), each value as text (a value that is not a
// string as its JSON).
struct RunIdentification {
    int64_t id = 0;
    std::map<std::string, std::string> fields;
};

// One day's runs and units by outcome, for the floor's page: the runs that
// started that day (at that station, when one is named) by their outcome,
// and the boards whose first run started that day by the outcome of their
// last run (final_pass + final_fail + final_aborted = units).
struct OutcomeDay {
    std::string day;  // "YYYY-MM-DD"
    int64_t pass_runs = 0, fail_runs = 0, aborted_runs = 0;
    int64_t final_pass = 0, final_fail = 0, final_aborted = 0;
};

// Runs that did not pass (FAIL and ABORTED), counted by their failure mode
// as record::failure_of names it, over the runs that started in a range of
// days: `phase` the phase it failed in (for an ABORTED run the phase under
// way; "" when no phase tells), `kind` RunFailure::kind, which names that
// phase first ("internal_memory: ### ОШИБКА памяти: адрес #", the records'
// summary's failure modes).  `station` is "" in the floor's list; runs
// imported without a station count in the floor's list only.
struct FailureCount {
    std::string station, phase, kind;
    int64_t runs = 0;
};

// One measured value of a run, for a measurement's page.
struct MeasurementPoint {
    int64_t run_id = 0;
    std::string start_time, station, serial;
    double value = 0;                   // always a number
    std::optional<double> min, max;     // the limits it was judged by, if any
    std::optional<bool> within_limits;  // none when not judged
};

// A measurement's values over a range of start days (at a station, when
// one is named): how many, their mean and standard deviation (sample, over
// every value in the range), their extremes, per station as well.  Only
// values that are numbers count: a value not measured, NaN or infinite is
// in no figure and no point.
struct MeasurementStats {
    std::string station;  // "" for all the stations together
    int64_t n = 0;
    double mean = 0, sigma = 0, min = 0, max = 0;  // sigma 0 for fewer than 2 values
};

struct MeasurementSeries {
    // units "" when the floor does not know the name (nothing else is
    // filled then); a name never measured as a number has its units, no
    // point and one figure of n 0.
    std::string name, units;
    // The newest `max_points` values in the range (0..100000; by start
    // time, then run), in time order (oldest first), and how many the
    // range holds in all (stats[0].n).
    std::vector<MeasurementPoint> points;
    int64_t total = 0;
    // The limits of the newest value judged by limits, if any.
    std::optional<double> min, max;
    // The range's figures first (station "": all the stations', or the
    // named station's), then each station's by name (only the named one
    // when one is named; runs imported without a station count in the
    // first only).
    std::vector<MeasurementStats> stats;
};

// A station as the floor knows it from its deliveries (uploads, and imports
// that named the station).
struct StationRow {
    std::string station;
    std::string last_arrival;  // arrived_at of its newest delivery (ties: the run added later)
    std::string last_start;    // start time of that run
    int64_t runs_today = 0, pass_runs_today = 0;    // runs that started on `today`
    int64_t units_today = 0, first_pass_today = 0;  // boards first tested `today`
    // Runs waiting in its archive beside that run, as its last delivery
    // said (delivery::StationFacts::waiting; none when it did not say).
    std::optional<int64_t> waiting;
};

class Store {
public:
    virtual ~Store() = default;
    // Adds the run unless one with its identity is there; committed on return.
    virtual Added add_run(const NewRun& run) = 0;
    // Adds each run as add_run does, answered in order, every one committed
    // on return; a store over a database commits them together (one
    // transaction, so one write of the pages they share).  Two copies of
    // one run are one run: the later answered as there already.  A run the
    // database refuses (a failure not passing) changes nothing and the
    // others are added all the same; a passing failure is every run's that
    // it did not commit.
    virtual std::vector<BatchAdded> add_runs(const std::vector<NewRun>& runs) {
        std::vector<BatchAdded> out(runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            try {
                out[i].added = add_run(runs[i]);
            } catch (const StoreError& e) {
                out[i].error = e;
            }
        }
        return out;
    }
    // Newest first (by start time, then id).
    virtual std::vector<RunRow> runs(const RunFilter& filter) = 0;
    // The run's record as ktr620record --json gives it, with "id", "station",
    // "duration_s", "arrived_at", "attempt" and "station_facts" added.
    virtual std::optional<nlohmann::json> run(int64_t id) = 0;
    virtual std::optional<std::string> log(int64_t id, Log which) = 0;
    // Every run of the board in time order (attempt 1, 2, ...).
    virtual std::vector<RunRow> unit(const std::string& serial) = 0;
    // The identification of the board's newest `max_runs` runs (by start
    // time, then id), in time order; one query whatever their number.
    virtual std::vector<RunIdentification> identification(const std::string& serial, int max_runs) = 0;
    virtual std::vector<YieldDay> yield(const std::string& from, const std::string& to,
                                        const std::string& station) = 0;
    // Per day, runs and units by outcome (the days with runs, in order).
    virtual std::vector<OutcomeDay> outcomes(const std::string& from, const std::string& to,
                                             const std::string& station) = 0;
    // The failure modes of the range, most runs first (then by phase and
    // kind, byte order); with `per_station` each station's list after it
    // (by station, then most runs, then phase and kind).
    virtual std::vector<FailureCount> failures(const std::string& from, const std::string& to,
                                               bool per_station) = 0;
    // Every measurement name the floor holds, in byte order.
    virtual std::vector<std::string> measurement_names() = 0;
    virtual MeasurementSeries measurement(const std::string& name, const std::string& from,
                                          const std::string& to, const std::string& station,
                                          int max_points) = 0;
    // Every station that delivered, by name; `today` "YYYY-MM-DD", a start
    // day as the test PCs' clocks give it.
    virtual std::vector<StationRow> stations(const std::string& today) = 0;
    // Throws StoreError when the database does not answer.
    virtual void ping() = 0;
};

// Opens `db` — a file path (SQLite, WAL mode; created when missing) or a
// postgresql:// URL — and applies the migrations it lacks.
std::unique_ptr<Store> open_store(const std::string& db);

}  // namespace shopfloor

#endif
