// The schema's versions.  A database records each migration applied in
// schema_version; opening it applies those it lacks, in order, each in
// its own transaction, one process at a time.  A migration, once
// released, never changes: a change of the schema is a new migration.
//
// The SQL is common to both databases; @ID@ (a run's id column) and
// @BYTES@ (a log's bytes) stand for the few types that differ,
// @CLUSTERED@ for a table kept in the order of its key (SQLite: WITHOUT
// ROWID; PostgreSQL has its heap and the key's index), and @RUN_KEY@ for
// a run's id as a table's key (SQLite: the rowid, no index of its own).
#include <map>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "floor/import.h"
#include "floor/store_sql.h"
#include "floor/zstd_frame.h"
#include "record/run_failure.h"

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

// 3: what the floor's pages show, kept up to date as runs arrive.
// runs: the failure mode (record::failure_of: the phase and the kind) of a
// run that did not pass ('' for one that passed).  yield_days: the runs
// by outcome, and the units by the outcome of their last run.
// failure_days: per day (and station, scope 1) the runs that did not pass
// by failure mode.  measurement_names: every name with its units.
// measurement_days: per name, day and station the values that are numbers
// summed up (floor/moments.h: n, mean, M2, extremes) and the limits of the
// newest value judged by limits (by start time, then run); the floor's
// figures are its stations' merged (a station's runs come one at a time:
// no shards).  Each run changes one row per name: keyed by name first,
// those rows are as many places of the table.  measurement_points: each
// value that is a number with what its point shows (run, station,
// serial, limits), by name and start time (and by station), so that the
// newest values of a range are a short walk down an index.  A run's values
// wait in
// measurement_queue and go to the index a few hundred runs at a time
// (store_sql.cc, fold_points): one run at a time, each would write a page
// of the index per name.  stations: each station's newest delivery (by
// arrival, then run) and the runs it said were waiting then.
//
// The tallies are brought up from the runs already there: by SQL here,
// and by C++ in the same transaction (bring_up_3: the failure modes, read
// from each run's phases, measurements and error lines by the records'
// own code; the measurements' sums; the stations' last word).
const char* kPages = R"sql(
ALTER TABLE runs ADD COLUMN failure_phase TEXT NOT NULL DEFAULT '';
ALTER TABLE runs ADD COLUMN failure_kind TEXT NOT NULL DEFAULT '';
ALTER TABLE yield_days ADD COLUMN pass_runs BIGINT NOT NULL DEFAULT 0;
ALTER TABLE yield_days ADD COLUMN fail_runs BIGINT NOT NULL DEFAULT 0;
ALTER TABLE yield_days ADD COLUMN aborted_runs BIGINT NOT NULL DEFAULT 0;
ALTER TABLE yield_days ADD COLUMN final_fail BIGINT NOT NULL DEFAULT 0;
ALTER TABLE yield_days ADD COLUMN final_aborted BIGINT NOT NULL DEFAULT 0;
CREATE TABLE failure_days (
    scope BIGINT NOT NULL,
    day TEXT NOT NULL,
    station TEXT NOT NULL,
    phase TEXT NOT NULL,
    kind TEXT NOT NULL,
    runs BIGINT NOT NULL,
    PRIMARY KEY (scope, day, station, phase, kind)
);
CREATE TABLE measurement_names (
    name TEXT PRIMARY KEY,
    units TEXT NOT NULL
);
CREATE TABLE measurement_days (
    name TEXT NOT NULL,
    day TEXT NOT NULL,
    station TEXT NOT NULL,
    n BIGINT NOT NULL,
    mean DOUBLE PRECISION NOT NULL,
    m2 DOUBLE PRECISION NOT NULL,
    min DOUBLE PRECISION NOT NULL,
    max DOUBLE PRECISION NOT NULL,
    judged_start TEXT,
    judged_run BIGINT,
    limit_min DOUBLE PRECISION,
    limit_max DOUBLE PRECISION,
    PRIMARY KEY (name, day, station)
);
CREATE TABLE measurement_points (
    name TEXT NOT NULL,
    start_time TEXT NOT NULL,
    run_id BIGINT NOT NULL REFERENCES runs (id),
    phase BIGINT NOT NULL,
    position BIGINT NOT NULL,
    station TEXT NOT NULL,
    serial TEXT NOT NULL,
    value DOUBLE PRECISION NOT NULL,
    min DOUBLE PRECISION,
    max DOUBLE PRECISION,
    within_limits BIGINT,
    PRIMARY KEY (name, start_time, run_id, phase, position)
)@CLUSTERED@;
CREATE INDEX measurement_points_by_station ON measurement_points (name, station, start_time, run_id, phase, position);
CREATE TABLE measurement_queue (
    run_id BIGINT PRIMARY KEY REFERENCES runs (id)
);
CREATE TABLE stations (
    station TEXT PRIMARY KEY,
    last_arrival TEXT NOT NULL,
    last_start TEXT NOT NULL,
    last_run BIGINT NOT NULL,
    waiting BIGINT
);
DELETE FROM yield_days;
INSERT INTO yield_days (scope, station, day, shard, runs, units, first_pass, final_pass, retests, pass_runs,
                        fail_runs, aborted_runs, final_fail, final_aborted)
SELECT scope, station, day, 0, SUM(runs), SUM(units), SUM(first_pass), SUM(final_pass), SUM(retests),
    SUM(pass_runs), SUM(fail_runs), SUM(aborted_runs), SUM(final_fail), SUM(final_aborted)
FROM (
    SELECT scope, station, first_day AS day, 0 AS runs, 1 AS units,
        CASE WHEN first_outcome = 'PASS' THEN 1 ELSE 0 END AS first_pass,
        CASE WHEN last_outcome = 'PASS' THEN 1 ELSE 0 END AS final_pass,
        runs - 1 AS retests, 0 AS pass_runs, 0 AS fail_runs, 0 AS aborted_runs,
        CASE WHEN last_outcome = 'FAIL' THEN 1 ELSE 0 END AS final_fail,
        CASE WHEN last_outcome = 'ABORTED' THEN 1 ELSE 0 END AS final_aborted
    FROM units
    UNION ALL SELECT 0, '', start_day, 1, 0, 0, 0, 0, CASE WHEN outcome = 'PASS' THEN 1 ELSE 0 END,
        CASE WHEN outcome = 'FAIL' THEN 1 ELSE 0 END, CASE WHEN outcome = 'ABORTED' THEN 1 ELSE 0 END, 0, 0
    FROM runs
    UNION ALL SELECT 1, station, start_day, 1, 0, 0, 0, 0, CASE WHEN outcome = 'PASS' THEN 1 ELSE 0 END,
        CASE WHEN outcome = 'FAIL' THEN 1 ELSE 0 END, CASE WHEN outcome = 'ABORTED' THEN 1 ELSE 0 END, 0, 0
    FROM runs
) AS t
GROUP BY scope, station, day;
INSERT INTO measurement_names (name, units) SELECT name, MIN(units) FROM measurements GROUP BY name;
INSERT INTO measurement_points (name, start_time, run_id, phase, position, station, serial, value, min, max,
                                within_limits)
SELECT m.name, r.start_time, m.run_id, m.phase, m.position, r.station, r.serial, m.value, m.min, m.max,
    m.within_limits
FROM measurements m JOIN runs r ON r.id = m.run_id
-- a number: NULL (NaN) fails, and so do infinities (inf - inf is NaN)
WHERE m.not_measured = '' AND m.value - m.value = 0;
INSERT INTO stations (station, last_arrival, last_start, last_run)
SELECT DISTINCT station, FIRST_VALUE(arrived_at) OVER w, FIRST_VALUE(start_time) OVER w, FIRST_VALUE(id) OVER w
FROM runs WHERE station <> ''
WINDOW w AS (PARTITION BY station ORDER BY arrived_at DESC, id DESC
             ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING)
)sql";

// 4: a run's logs and record kept in zstd frames (floor/zstd_frame.h),
// what an import or an upload writes being mostly those bytes.
// run_files: per run, its two logs in one frame, the protocol log then the
// screen log (protocol_size says where the screen log begins; the two
// logs share many lines, which one frame keeps once), and its record's
// JSON, with everything read from its logs, in a frame of its own (a
// board's identification reads its newest runs' records without their
// logs).  The runs' rows lose their record, so that lists of runs read
// narrow rows.  The runs already there are framed in the same transaction
// (bring_up_4), then run_logs and runs.record_json dropped.  SQLite's
// phases, measurements and error lines become tables kept in the order of
// their keys (cluster_run_rows): a row was written twice, in its table
// and in its key's index.
const char* kFiles = R"sql(
CREATE TABLE run_files (
    run_id @RUN_KEY@ REFERENCES runs (id),
    logs @BYTES@ NOT NULL,
    protocol_size BIGINT NOT NULL,
    record @BYTES@ NOT NULL
)
)sql";

// The name's value among `count` values of an enum, by name_of.
template <typename E>
E named(const std::string& text, int count, E otherwise) {
    for (int i = 0; i < count; ++i)
        if (text == record::name_of(static_cast<E>(i))) return static_cast<E>(i);
    return otherwise;
}

// The failure mode of each run that did not pass, by record::failure_of
// over what it reads: the run's outcome and end, its phases, their
// measurements and error lines in their order (the tables keep it; the
// record's JSON keeps a phase's measurements by name).  A few hundred
// runs at a time.
void bring_up_failure_modes(Session& s) {
    std::vector<int64_t> ids;
    for (const Row& row : s.query("SELECT id FROM runs WHERE outcome <> 'PASS' ORDER BY id"))
        ids.push_back(as_int(row[0]));
    constexpr size_t kBatch = 256;
    const std::string batch = "(SELECT id FROM runs WHERE outcome <> 'PASS' AND id >= ? AND id <= ?)";
    for (size_t at = 0; at < ids.size(); at += kBatch) {
        const std::vector<Value> range = {Value::integer(ids[at]),
                                          Value::integer(ids[std::min(ids.size(), at + kBatch) - 1])};
        std::map<int64_t, record::RunRecord> runs;
        for (const Row& row :
             s.query("SELECT id, outcome, end_kind, first_failure FROM runs WHERE id IN " + batch, range)) {
            record::RunRecord& r = runs[as_int(row[0])];
            r.result = named(as_text(row[1]), 3, record::Outcome::aborted);
            r.end = named(as_text(row[2]), 5, record::EndKind::unknown);
            r.first_failure = as_text(row[3]);
        }
        auto phase = [&](const Row& row) -> record::Phase& {
            std::vector<record::Phase>& phases = runs[as_int(row[0])].phases;
            const auto at = static_cast<size_t>(as_int(row[1]));
            if (phases.size() <= at) phases.resize(at + 1);
            return phases[at];
        };
        for (const Row& row :
             s.query("SELECT run_id, position, name, outcome, reason FROM phases WHERE run_id IN " + batch +
                         " ORDER BY run_id, position",
                     range)) {
            record::Phase& p = phase(row);
            p.name = as_text(row[2]);
            p.result = named(as_text(row[3]), 6, record::PhaseOutcome::missing);
            p.reason = as_text(row[4]);
        }
        for (const Row& row :
             s.query("SELECT run_id, phase, name, value, units, min, max, within_limits, not_measured FROM "
                     "measurements WHERE run_id IN " +
                         batch + " ORDER BY run_id, phase, position",
                     range)) {
            record::Measurement m;
            m.name = as_text(row[2]);
            m.value = as_real(row[3]);
            m.units = as_text(row[4]);
            if (row[5]) m.min = as_real(row[5]);
            if (row[6]) m.max = as_real(row[6]);
            if (row[7]) m.within_limits = as_int(row[7]) != 0;
            m.not_measured = as_text(row[8]);
            phase(row).measurements.push_back(std::move(m));
        }
        for (const Row& row :
             s.query("SELECT run_id, phase, text, log, line FROM error_lines WHERE run_id IN " + batch +
                         " ORDER BY run_id, phase, position",
                     range))
            phase(row).errors.push_back(
                {as_text(row[2]), {as_text(row[3]), static_cast<int>(as_int(row[4]))}});
        for (const auto& [id, r] : runs) {
            const record::RunFailure f = record::failure_of(r);
            s.query("UPDATE runs SET failure_phase = ?, failure_kind = ? WHERE id = ?",
                    {Value::text(f.phase), Value::text(f.kind), Value::integer(id)});
        }
    }
    s.script(R"sql(
INSERT INTO failure_days (scope, day, station, phase, kind, runs)
SELECT 0, start_day, '', failure_phase, failure_kind, COUNT(*) FROM runs WHERE outcome <> 'PASS'
GROUP BY start_day, failure_phase, failure_kind;
INSERT INTO failure_days (scope, day, station, phase, kind, runs)
SELECT 1, start_day, station, failure_phase, failure_kind, COUNT(*) FROM runs WHERE outcome <> 'PASS'
GROUP BY start_day, station, failure_phase, failure_kind
)sql");
}

// The measurements' sums per day, by Welford's update in the order of the
// runs (a few thousand runs at a time), into shard 0.
void bring_up_measurement_days(Session& s) {
    const int64_t last = as_int(s.query("SELECT MAX(id) FROM runs").at(0).at(0));
    constexpr int64_t kBatch = 2000;
    std::map<MeasurementDayKey, MeasurementDay> days;
    for (int64_t after = 0; after < last; after += kBatch) {
        for (const Row& row :
             s.query("SELECT r.id, r.start_time, r.start_day, r.station, m.name, m.value, m.min, m.max, "
                     "m.within_limits FROM runs r JOIN measurements m ON m.run_id = r.id WHERE r.id > ? AND "
                     "r.id <= ? AND m.not_measured = '' AND m.value IS NOT NULL ORDER BY r.id, m.phase, "
                     "m.position",
                     {Value::integer(after), Value::integer(after + kBatch)})) {
            record::Measurement m;
            m.value = as_real(row[5]);
            if (!counted(m)) continue;
            std::optional<double> min, max;
            if (row[6]) min = as_real(row[6]);
            if (row[7]) max = as_real(row[7]);
            const std::string& name = as_text(row[4]);
            const std::string& station = as_text(row[3]);
            days[{name, as_text(row[2]), station}].add(m.value, as_text(row[1]), as_int(row[0]),
                                                       row[8].has_value(), min, max);
        }
    }
    add_measurement_days(s, days);
}

// Each station's last word on the runs waiting in its archive, from its
// newest delivery's facts (none before stations said it).
void bring_up_waiting(Session& s) {
    for (const Row& row :
         s.query("SELECT s.station, r.facts_json FROM stations s JOIN runs r ON r.id = s.last_run "
                 "WHERE r.facts_json IS NOT NULL")) {
        const nlohmann::json facts = nlohmann::json::parse(as_text(row[1]), nullptr, false);
        if (!facts.is_object() || !facts.contains("waiting") || !facts["waiting"].is_number_integer())
            continue;
        s.query("UPDATE stations SET waiting = ? WHERE station = ?",
                {Value::integer(facts["waiting"].get<int64_t>()), Value::text(as_text(row[0]))});
    }
}

void bring_up_3(Session& s) {
    bring_up_failure_modes(s);
    bring_up_measurement_days(s);
    bring_up_waiting(s);
}

// SQLite: the phases, measurements and error lines as tables kept in the
// order of their keys, each made anew from its own definition with
// WITHOUT ROWID, its rows copied in that order.
void cluster_run_rows(Session& s) {
    for (const std::string table : {"phases", "measurements", "error_lines"}) {
        const std::string made =
            as_text(s.query("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?",
                            {Value::text(table)})
                        .at(0)
                        .at(0));
        const std::string head = "CREATE TABLE " + table + " (";
        if (made.rfind(head, 0) != 0)
            throw StoreError("the table " + table + " is not as schema 3 made it (" + made.substr(0, 60) +
                                 "): the database was changed by hand; restore it from a backup",
                             false);
        const std::string key = table == "phases" ? "run_id, position" : "run_id, phase, position";
        s.script("CREATE TABLE " + table + "_by_key (" + made.substr(head.size()) + " WITHOUT ROWID; " +
                 "INSERT INTO " + table + "_by_key SELECT * FROM " + table + " ORDER BY " + key + "; DROP TABLE " +
                 table + "; ALTER TABLE " + table + "_by_key RENAME TO " + table);
    }
}

// The runs already there into run_files, a few hundred at a time in the
// order of their ids; then the tables they leave.  PostgreSQL keeps the
// frames as they are (it would try to compress them again, in vain).
void bring_up_4(Session& s) {
    if (s.postgres())
        s.script("ALTER TABLE run_files ALTER COLUMN logs SET STORAGE EXTERNAL, "
                 "ALTER COLUMN record SET STORAGE EXTERNAL");
    for (int64_t after = -1;;) {
        std::vector<Row> rows = s.query(
            "SELECT r.id, r.record_json, l.protocol, l.screen FROM runs r JOIN run_logs l ON l.run_id = r.id "
            "WHERE r.id > ? ORDER BY r.id LIMIT 256",
            {Value::integer(after)});
        if (rows.empty()) break;
        std::vector<Value> files;
        for (Row& row : rows) {
            const std::string& protocol = as_text(row[2]);
            for (Value v : {Value::integer(as_int(row[0])), Value::blob(framed(protocol + as_text(row[3]))),
                            Value::integer(static_cast<int64_t>(protocol.size())),
                            Value::blob(framed(as_text(row[1])))})
                files.push_back(std::move(v));
        }
        after = as_int(rows.back()[0]);
        insert_rows(s, "INSERT INTO run_files (run_id, logs, protocol_size, record)", 4, std::move(files));
    }
    s.script("DROP TABLE run_logs; ALTER TABLE runs DROP COLUMN record_json");
    if (!s.postgres()) cluster_run_rows(s);
}

std::string replaced(std::string sql, const std::string& what, const std::string& with) {
    for (size_t at = sql.find(what); at != std::string::npos; at = sql.find(what, at + with.size()))
        sql.replace(at, what.size(), with);
    return sql;
}

std::string dialect(const Migration& m, bool postgres) {
    std::string sql = postgres ? (m.postgres ? m.postgres : m.sql) : (m.sqlite ? m.sqlite : m.sql);
    sql = replaced(sql, "@ID@",
                   postgres ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY");
    sql = replaced(sql, "@CLUSTERED@", postgres ? "" : " WITHOUT ROWID");
    sql = replaced(sql, "@RUN_KEY@", postgres ? "BIGINT PRIMARY KEY" : "INTEGER PRIMARY KEY");
    return replaced(sql, "@BYTES@", postgres ? "BYTEA" : "BLOB");
}

}  // namespace

const std::vector<Migration>& migrations() {
    static const std::vector<Migration> all = {
        {1, kRuns, nullptr, nullptr},
        {2, kTallies, nullptr, nullptr},
        {3, kPages, nullptr, nullptr, bring_up_3},
        {4, kFiles, nullptr, nullptr, bring_up_4},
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
        s.begin_migration();
        try {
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
            if (m.bring_up) m.bring_up(s);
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
