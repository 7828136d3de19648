// The schema's versions.  A database records each migration applied in
// schema_version; opening it applies those it lacks, in order, each in
// its own transaction, one process at a time.  A migration, once
// released, never changes: a change of the schema is a new migration.
//
// The SQL is common to both databases; @ID@ (a run's id column) and
// @BYTES@ (a log's bytes) stand for the few types that differ.
#include <stdexcept>
#include <string>

#include "floor/import.h"
#include "floor/store_sql.h"

namespace shopfloor {

namespace {

// 1: the runs, their logs (a table of their own, so that lists of runs
// never read past them), phases, measurements and error lines.  Times are
// ISO 8601 text (local time of the test PC, as the logs give it), which
// sorts as time does; start_day is its date.
const char* kRuns = R"sql(
CREATE TABLE runs (
    id @ID@,
    identity TEXT NOT NULL UNIQUE,
    serial TEXT NOT NULL,
    start_time TEXT NOT NULL,
    start_day TEXT NOT NULL,
    board_number BIGINT,
    station TEXT NOT NULL,
    operator TEXT NOT NULL,
    outcome TEXT NOT NULL,
    verdict TEXT NOT NULL,
    end_kind TEXT NOT NULL,
    failing_phase TEXT NOT NULL,
    first_failure TEXT NOT NULL,
    error_count BIGINT,
    duration_s DOUBLE PRECISION,
    arrived_at TEXT NOT NULL,
    record_json TEXT NOT NULL,
    facts_json TEXT
);
CREATE INDEX runs_by_start ON runs (start_time, id);
CREATE INDEX runs_by_serial ON runs (serial, start_time, id);
CREATE INDEX runs_by_station ON runs (station, start_time, id);
CREATE INDEX runs_by_outcome ON runs (outcome, start_time, id);
CREATE TABLE run_logs (
    run_id BIGINT PRIMARY KEY REFERENCES runs (id),
    protocol @BYTES@ NOT NULL,
    screen @BYTES@ NOT NULL
);
CREATE TABLE phases (
    run_id BIGINT NOT NULL REFERENCES runs (id),
    position BIGINT NOT NULL,
    name TEXT NOT NULL,
    outcome TEXT NOT NULL,
    reason TEXT NOT NULL,
    PRIMARY KEY (run_id, position)
);
CREATE TABLE measurements (
    run_id BIGINT NOT NULL REFERENCES runs (id),
    phase BIGINT NOT NULL,
    position BIGINT NOT NULL,
    name TEXT NOT NULL,
    value DOUBLE PRECISION,
    units TEXT NOT NULL,
    min DOUBLE PRECISION,
    max DOUBLE PRECISION,
    within_limits BIGINT,
    not_measured TEXT NOT NULL,
    PRIMARY KEY (run_id, phase, position)
);
CREATE TABLE error_lines (
    run_id BIGINT NOT NULL REFERENCES runs (id),
    phase BIGINT NOT NULL,
    position BIGINT NOT NULL,
    text TEXT NOT NULL,
    log TEXT NOT NULL,
    line BIGINT NOT NULL,
    PRIMARY KEY (run_id, phase, position)
)
)sql";

// 2: the tallies that make the yield a small query.  units: per board
// (scope 0, station '') and per board and station (scope 1), its first
// run and last run by start time, and its number of runs.  yield_days: per
// day (and station, scope 1) the runs started that day and, over the
// boards whose first run started that day, the units, first passes, final
// passes and retests; kept in a few shards so that concurrent changes of
// one day seldom wait for each other; a query sums the shards.  Both are
// brought up from the runs already there.
const char* kTallies = R"sql(
CREATE TABLE units (
    scope BIGINT NOT NULL,
    serial TEXT NOT NULL,
    station TEXT NOT NULL,
    first_start TEXT NOT NULL,
    first_day TEXT NOT NULL,
    first_outcome TEXT NOT NULL,
    last_start TEXT NOT NULL,
    last_outcome TEXT NOT NULL,
    runs BIGINT NOT NULL,
    PRIMARY KEY (scope, serial, station)
);
CREATE TABLE yield_days (
    scope BIGINT NOT NULL,
    station TEXT NOT NULL,
    day TEXT NOT NULL,
    shard BIGINT NOT NULL,
    runs BIGINT NOT NULL,
    units BIGINT NOT NULL,
    first_pass BIGINT NOT NULL,
    final_pass BIGINT NOT NULL,
    retests BIGINT NOT NULL,
    PRIMARY KEY (scope, station, day, shard)
);
INSERT INTO units (scope, serial, station, first_start, first_day, first_outcome, last_start, last_outcome, runs)
SELECT DISTINCT 0, serial, '',
    FIRST_VALUE(start_time) OVER w, FIRST_VALUE(start_day) OVER w, FIRST_VALUE(outcome) OVER w,
    LAST_VALUE(start_time) OVER w, LAST_VALUE(outcome) OVER w, COUNT(*) OVER w
FROM runs WHERE serial <> ''
WINDOW w AS (PARTITION BY serial ORDER BY start_time, id ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING);
INSERT INTO units (scope, serial, station, first_start, first_day, first_outcome, last_start, last_outcome, runs)
SELECT DISTINCT 1, serial, station,
    FIRST_VALUE(start_time) OVER w, FIRST_VALUE(start_day) OVER w, FIRST_VALUE(outcome) OVER w,
    LAST_VALUE(start_time) OVER w, LAST_VALUE(outcome) OVER w, COUNT(*) OVER w
FROM runs WHERE serial <> ''
WINDOW w AS (PARTITION BY serial, station ORDER BY start_time, id
             ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING);
INSERT INTO yield_days (scope, station, day, shard, runs, units, first_pass, final_pass, retests)
SELECT scope, station, day, 0, SUM(runs), SUM(units), SUM(first_pass), SUM(final_pass), SUM(retests)
FROM (
    SELECT scope, station, first_day AS day, 0 AS runs, 1 AS units,
        CASE WHEN first_outcome = 'PASS' THEN 1 ELSE 0 END AS first_pass,
        CASE WHEN last_outcome = 'PASS' THEN 1 ELSE 0 END AS final_pass,
        runs - 1 AS retests
    FROM units
    UNION ALL SELECT 0, '', start_day, 1, 0, 0, 0, 0 FROM runs
    UNION ALL SELECT 1, station, start_day, 1, 0, 0, 0, 0 FROM runs
) AS t
GROUP BY scope, station, day
)sql";

std::string replaced(std::string sql, const std::string& what, const std::string& with) {
    for (size_t at = sql.find(what); at != std::string::npos; at = sql.find(what, at + with.size()))
        sql.replace(at, what.size(), with);
    return sql;
}

std::string dialect(const Migration& m, bool postgres) {
    std::string sql = postgres ? (m.postgres ? m.postgres : m.sql) : (m.sqlite ? m.sqlite : m.sql);
    sql = replaced(sql, "@ID@",
                   postgres ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY");
    return replaced(sql, "@BYTES@", postgres ? "BYTEA" : "BLOB");
}

}  // namespace

const std::vector<Migration>& migrations() {
    static const std::vector<Migration> all = {
        {1, kRuns, nullptr, nullptr},
        {2, kTallies, nullptr, nullptr},
    };
    return all;
}

int latest_schema_version() {
    return migrations().back().version;
}

int migrate(Session& s, int up_to) {
    if (up_to < 0 || up_to > latest_schema_version()) up_to = latest_schema_version();
    int found = -1;
    for (;;) {
        s.begin_write();
        try {
            s.lock_for_migration();
            s.script(
                "CREATE TABLE IF NOT EXISTS schema_version (version BIGINT PRIMARY KEY, applied_at TEXT NOT NULL)");
            const int at =
                static_cast<int>(as_int(s.query("SELECT MAX(version) FROM schema_version").at(0).at(0)));
            if (found < 0) found = at;
            if (at > latest_schema_version())
                throw StoreError("the database is at schema version " + std::to_string(at) +
                                     ", newer than this program knows (" +
                                     std::to_string(latest_schema_version()) +
                                     "): use the newer ktr620floor that brought it there",
                                 false);
            if (at >= up_to) {
                s.commit();
                return found;
            }
            const Migration& m = migrations().at(at);  // version at + 1
            s.script(dialect(m, s.postgres()));
            s.query("INSERT INTO schema_version (version, applied_at) VALUES (?, ?)",
                    {Value::integer(m.version), Value::text(utc_now_iso8601())});
            s.commit();
        } catch (...) {
            s.rollback();
            throw;
        }
    }
}

}  // namespace shopfloor
