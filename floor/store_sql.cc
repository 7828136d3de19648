// The Store's queries and changes, written once for both databases.
#include "floor/store_sql.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include "floor/zstd_frame.h"
#include "record/json_record.h"
#include "record/run_failure.h"

namespace shopfloor {

Value Value::integer(int64_t v) {
    Value x;
    x.kind = Kind::integer;
    x.i = v;
    return x;
}

// NaN becomes NULL, which as_real reads back as NaN; an infinity is kept as a real. The SQL can
// thus leave out missing numbers by NULL's own rules.
Value Value::real(double v) {
    if (std::isnan(v)) return Value();
    Value x;
    x.kind = Kind::real;
    x.d = v;
    return x;
}

// The replacement is three bytes long, so the search goes on three bytes further: the three bytes
// a, NUL, b become five. A text without a NUL is kept byte for byte.
Value Value::text(std::string v) {
    // A NUL cannot stand in PostgreSQL's text: both databases keep U+FFFD
    // in its place, so that they answer alike.
    for (size_t at = v.find('\0'); at != std::string::npos; at = v.find('\0', at + 3))
        v.replace(at, 1, "\xEF\xBF\xBD");
    Value x;
    x.kind = Kind::text;
    x.s = std::move(v);
    return x;
}

Value Value::blob(std::string v) {
    Value x;
    x.kind = Kind::blob;
    x.s = std::move(v);
    return x;
}

// NULL and the empty text give `otherwise`. Any other text must begin with a number, or std::stoll
// throws, and the exception undoes the transaction that is reading it.
int64_t as_int(const Cell& c, int64_t otherwise) {
    if (!c || c->empty()) return otherwise;
    return std::stoll(*c);
}

// NULL reads as NaN. Callers for whom "no value" differs from a number test the cell first, as
// run_row does for the duration.
double as_real(const Cell& c) {
    if (!c || c->empty()) return std::nan("");
    return std::stod(*c);
}

// The reference is into the cell, or to one shared empty string for NULL; it must not outlive the
// row it was read from.
const std::string& as_text(const Cell& c) {
    static const std::string none;
    return c ? *c : none;
}

namespace {

// INSERT of `rows` rows of `columns` columns: "(?, ?), (?, ?)".
std::string value_rows(size_t rows, size_t columns) {
    std::string one = "(";
    for (size_t c = 0; c < columns; ++c) one += c ? ", ?" : "?";
    one += ")";
    std::string all;
    for (size_t r = 0; r < rows; ++r) all += (r ? ", " : "") + one;
    return all;
}

// Rows go in statements of at most kRowsPerInsert rows (SQLite binds at
// most 32766 values: 256 rows of up to 127 columns), the rest in halves
// (128, 64, ... 1 rows): a statement is prepared once per row count and
// kept by its connection, so a table has at most nine.
constexpr size_t kRowsPerInsert = 256;
constexpr size_t kMostValues = 32766;

// The rows of one statement of `rows` still to go.
size_t rows_in_statement(size_t rows, size_t columns) {
    size_t n = kRowsPerInsert;
    while (n > 1 && (n > rows || n * columns > kMostValues)) n /= 2;
    return n;
}

}  // namespace

std::vector<Row> insert_rows(Session& s, const std::string& head, size_t columns, std::vector<Value>&& values,
                             const std::string& tail) {
    std::vector<Row> out;
    const size_t rows = values.size() / columns;
    std::vector<Value> part;
    for (size_t done = 0; done < rows;) {
        const size_t n = rows_in_statement(rows - done, columns);
        part.assign(std::make_move_iterator(values.begin() + done * columns),
                    std::make_move_iterator(values.begin() + (done + n) * columns));
        std::vector<Row> got = s.query(head + " VALUES " + value_rows(n, columns) + tail, part);
        std::move(got.begin(), got.end(), std::back_inserter(out));
        done += n;
    }
    return out;
}

// A query of the rows whose key is one of `keys` (`columns` values each):
// head + `one` for each key, separated by commas + tail, in statements of
// a few hundred keys.
std::vector<Row> select_in(Session& s, const std::string& head, const std::string& one, size_t columns,
                           const std::vector<Value>& keys, const std::string& tail) {
    std::vector<Row> out;
    const size_t rows = keys.size() / columns;
    std::vector<Value> part;
    for (size_t done = 0; done < rows;) {
        const size_t n = rows_in_statement(rows - done, columns);
        part.assign(keys.begin() + done * columns, keys.begin() + (done + n) * columns);
        std::string sql = head;
        for (size_t r = 0; r < n; ++r) sql += (r ? ", " : "") + one;
        std::vector<Row> got = s.query(sql + tail, part);
        std::move(got.begin(), got.end(), std::back_inserter(out));
        done += n;
    }
    return out;
}

// Decides which measurements enter the day sums. fold_points makes the same choice in SQL and
// measurement() makes it again on reading; all three must agree, or the points shown would not be
// those the statistics count.
bool counted(const record::Measurement& m) {
    return m.not_measured.empty() && std::isfinite(m.value);
}

// Makes a day of one value and merges it, so that a single value and a whole day follow the same
// rules. A value that was not judged adds to the sums but leaves the limits alone.
void MeasurementDay::add(double value, const std::string& start_time, int64_t run, bool judged,
                         std::optional<double> min, std::optional<double> max) {
    MeasurementDay one;
    one.values.add(value);
    if (judged) {
        one.judged_start = start_time;
        one.judged_run = run;
        one.limit_min = min;
        one.limit_max = max;
    }
    merge(one);
}

// Orders by start time, then by run id: 08:00 of run 7 is older than 08:00 of run 9. A side
// without a judged value is older than one with; two equal sides are not older, so the limits
// already held stay.
bool MeasurementDay::judged_older_than(const MeasurementDay& o) const {
    if (!o.judged_start) return false;
    if (!judged_start) return true;
    return std::tie(*judged_start, judged_run) < std::tie(*o.judged_start, o.judged_run);
}

// The four judged fields move together, so that the limits are those of the run named beside them.
// Among different runs the newest wins whatever the order of merging, which lets batches, stations
// and days be merged in any order.
void MeasurementDay::merge(const MeasurementDay& o) {
    values.merge(o.values);
    if (judged_older_than(o)) {
        judged_start = o.judged_start;
        judged_run = o.judged_run;
        limit_min = o.limit_min;
        limit_max = o.limit_max;
    }
}

void add_measurement_days(Session& s, const std::map<MeasurementDayKey, MeasurementDay>& days) {
    if (days.empty()) return;
    std::vector<Value> values;
    for (const auto& [key, d] : days)
        for (Value v : {Value::text(key.name), Value::text(key.day), Value::text(key.station),
                        Value::integer(d.values.n), Value::real(d.values.mean), Value::real(d.values.m2),
                        Value::real(d.values.min), Value::real(d.values.max),
                        d.judged_start ? Value::text(*d.judged_start) : Value(),
                        d.judged_start ? Value::integer(d.judged_run) : Value(), Value::maybe(d.limit_min),
                        Value::maybe(d.limit_max)})
            values.push_back(std::move(v));
    // Chan's formula with the row as a and the new sums as b; the newest
    // judged value's limits kept.  Every figure is a real before it is
    // divided.
    const std::string least = s.postgres() ? "LEAST" : "MIN", greatest = s.postgres() ? "GREATEST" : "MAX";
    const std::string newer =
        "excluded.judged_start IS NOT NULL AND (d.judged_start IS NULL OR excluded.judged_start > "
        "d.judged_start OR (excluded.judged_start = d.judged_start AND excluded.judged_run > d.judged_run))";
    auto keep_newer = [&](const char* column) {
        return std::string(column) + " = CASE WHEN " + newer + " THEN excluded." + column + " ELSE d." +
               column + " END";
    };
    const std::string update =
        " ON CONFLICT (name, day, station) DO UPDATE SET n = d.n + excluded.n, "
        "mean = d.mean + (excluded.mean - d.mean) * excluded.n / (d.n + excluded.n), "
        "m2 = d.m2 + excluded.m2 + (excluded.mean - d.mean) * (excluded.mean - d.mean) * d.n * excluded.n / "
        "(d.n + excluded.n), min = " +
        least + "(d.min, excluded.min), max = " + greatest + "(d.max, excluded.max), " +
        keep_newer("limit_min") + ", " + keep_newer("limit_max") + ", " + keep_newer("judged_run") + ", " +
        keep_newer("judged_start");
    insert_rows(s,
                "INSERT INTO measurement_days AS d (name, day, station, n, mean, m2, min, max, judged_start, "
                "judged_run, limit_min, limit_max)",
                12, std::move(values), update);
}

// Hands out an idle session, or opens one while fewer than max_open_ exist, or waits until one of
// the two is possible. The lease holds the session until it is given back.
SessionPool::Lease SessionPool::take() {
    {
        std::unique_lock lock(m_);
        freed_.wait(lock, [&] { return !idle_.empty() || open_count_ < max_open_; });
        if (!idle_.empty()) {
            std::unique_ptr<Session> s = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(s));
        }
        // The place is counted before the lock is let go, so that two threads cannot both open the
        // last session. The opening itself happens without the lock: a slow connection does not
        // hold up those who give sessions back.
        ++open_count_;
    }
    try {
        return Lease(*this, open_());
    } catch (...) {
        // The place counted above is free again, and a thread that waits for it must be woken, or
        // it could sleep although it may now open a session.
        std::lock_guard lock(m_);
        --open_count_;
        freed_.notify_one();
        throw;
    }
}

// An unusable session is dropped and its place freed, so the next taker opens a new one. Either
// way one more taker can go on, which is why waking one is enough. An empty pointer was no session
// and changes no count.
void SessionPool::give_back(std::unique_ptr<Session> s) {
    if (!s) return;
    std::lock_guard lock(m_);
    if (s->usable())
        idle_.push_back(std::move(s));
    else
        --open_count_;
    freed_.notify_one();
}

namespace {

// The columns of a RunRow, with its attempt: the board's runs up to this
// one by start time (then id), 0 without a serial.
const char* kRowColumns =
    "r.id, r.serial, r.start_time, r.station, r.outcome, r.failing_phase, r.first_failure, r.arrived_at, "
    "r.board_number, r.duration_s";
// The outer query must name its runs table r. Of two runs of one board at 08:00 with the ids 5 and
// 7, run 5 counts itself and gets 1, run 7 counts both and gets 2.
const char* kAttempt =
    "CASE WHEN r.serial = '' THEN 0 ELSE (SELECT COUNT(*) FROM runs a WHERE a.serial = r.serial AND "
    "(a.start_time < r.start_time OR (a.start_time = r.start_time AND a.id <= r.id))) END";

// Reads the cells by place, so it must follow the order of kRowColumns. The attempt is an eleventh
// cell that runs() asks for; unit() does not, and numbers its rows itself.
RunRow run_row(const Row& row) {
    RunRow r;
    r.id = as_int(row[0]);
    r.serial = as_text(row[1]);
    r.start_time = as_text(row[2]);
    r.station = as_text(row[3]);
    r.outcome = as_text(row[4]);
    r.failing_phase = as_text(row[5]);
    r.first_failure = as_text(row[6]);
    r.arrived_at = as_text(row[7]);
    if (row[8]) r.board_number = static_cast<int>(as_int(row[8]));
    if (row[9]) r.duration_s = as_real(row[9]);
    if (row.size() > 10) r.attempt = static_cast<int>(as_int(row[10]));
    return r;
}

// A run's state at a board (scope 0) or a board and station (scope 1).
struct UnitState {
    // The times are compared as text, so they must all have one form in which text order is time
    // order. After a board's first run the first and the last fields are that run's.
    std::string first_start, first_day, first_outcome, last_start, last_outcome;
    int64_t runs = 0;
};

// A change of one day's tally.
struct DayDelta {
    // The changes are signed, since a board's earlier standing is taken back before its new one is
    // counted. runs, pass_runs, fail_runs and aborted_runs count runs on the day they started; the
    // others count boards on the day of their first run.
    int64_t runs = 0, units = 0, first_pass = 0, final_pass = 0, retests = 0;
    int64_t pass_runs = 0, fail_runs = 0, aborted_runs = 0, final_fail = 0, final_aborted = 0;
    // A new field must be added here, in zero() and in flush's rows and column lists; left out of
    // one, its counts would be lost without an error.
    void add(const DayDelta& o) {
        runs += o.runs;
        units += o.units;
        first_pass += o.first_pass;
        final_pass += o.final_pass;
        retests += o.retests;
        pass_runs += o.pass_runs;
        fail_runs += o.fail_runs;
        aborted_runs += o.aborted_runs;
        final_fail += o.final_fail;
        final_aborted += o.final_aborted;
    }
    bool zero() const {
        return !runs && !units && !first_pass && !final_pass && !retests && !pass_runs && !fail_runs &&
               !aborted_runs && !final_fail && !final_aborted;
    }
};

// Each comparison adds 0 or 1. An outcome other than these three counts in runs alone, so the
// three need not add up to runs.
void count_run(DayDelta& d, const std::string& outcome) {
    d.runs += 1;
    d.pass_runs += outcome == "PASS";
    d.fail_runs += outcome == "FAIL";
    d.aborted_runs += outcome == "ABORTED";
}

// `d`: the day of the unit's first run.
void count_unit(DayDelta& d, const UnitState& u, int sign) {
    d.units += sign;
    d.first_pass += sign * (u.first_outcome == "PASS");
    d.final_pass += sign * (u.last_outcome == "PASS");
    d.final_fail += sign * (u.last_outcome == "FAIL");
    d.final_aborted += sign * (u.last_outcome == "ABORTED");
    d.retests += sign * (u.runs - 1);
}

// The sums of a batch's runs, added to their rows at its end.
struct Tallies {
    // Ordered maps on purpose: flush walks them to write the rows, and their key order is the
    // order of locking. A hash map would let two batches lock the same rows in different orders.
    std::map<std::tuple<int, std::string, std::string>, DayDelta> days;  // scope, station, day
    std::map<std::string, std::string> names;                            // name: units
    // scope, day, station, phase, kind: runs
    std::map<std::tuple<int, std::string, std::string, std::string, std::string>, int64_t> failures;
    std::map<MeasurementDayKey, MeasurementDay> measured;
    struct Delivery {
        std::string arrived_at;
        // Settles which of two deliveries with the same arrival time is the newer.
        int64_t run = 0;
        std::string start_time;
        // Empty when the run came without facts; it is then stored as NULL, not as 0.
        std::optional<int64_t> waiting;
    };
    std::map<std::string, Delivery> stations;  // each station's newest in the batch
    // -1 until a run is added. A batch of runs that were all there already leaves it at -1, but
    // then has no day rows to write either.
    int64_t shard = -1;                        // the batch's tallies go to one shard: its first run's
};

// A day's range as the tallies' bounds: "" for open.
std::string first_day(const std::string& from) {
    // Dates are compared as text, so a bound only has to sort before every date; the upper one, in
    // last_day, has to sort after.
    return from.empty() ? "0000-00-00" : from;
}
std::string last_day(const std::string& to) {
    return to.empty() ? "9999-99-99" : to;
}

// The board's and the configuration's fields of a record's JSON.
RunIdentification identification_of(int64_t id, const std::string& record_json) {
    // Never throws for a bad record: text that is not a JSON object gives just the id, and a group
    // that is missing or not an object is passed over. {"board": {"rev": 3}} gives the field
    // "board.rev" with the text "3"; a string value is taken without its quotes.
    RunIdentification out;
    out.id = id;
    const nlohmann::json j = nlohmann::json::parse(record_json, nullptr, false);
    if (!j.is_object()) return out;
    for (const char* group : {"board", "configuration"}) {
        const auto it = j.find(group);
        if (it == j.end() || !it->is_object()) continue;
        for (const auto& [name, value] : it->items())
            out.fields[std::string(group) + "." + name] =
                value.is_string() ? value.get<std::string>() : value.dump();
    }
    return out;
}

// Each run's tallies go to one of these shards of its day's row.
constexpr size_t kShards = 16;

// Bytes that are not valid UTF-8 are replaced by U+FFFD. With dump's default they would throw, and
// one odd byte in a log line would keep the whole run from being stored.
std::string json_text(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class SqlStore : public Store {
public:
    // The pool is built from db_, not from the parameter, which has been moved from by then; db_
    // must therefore stay declared before pool_.
    SqlStore(Database db) : db_(std::move(db)), pool_(db_.open, db_.max_sessions) {}

    // Must run before the other methods: at schema_ 0 add() would store runs without tallies. A
    // negative up_to, or one above the latest, means the latest version.
    void migrate_to(int up_to) {
        int was = 0;
        if (db_.single_writer) {
            std::lock_guard lock(writer_m_);
            was = migrate(writer(), up_to);
        } else {
            SessionPool::Lease s = pool_.take();
            was = migrate(*s, up_to);
        }
        const int latest = latest_schema_version();
        // A database that is already further on keeps its own version: with 3 returned by migrate
        // and up_to 2, schema_ is 3, so the columns and tallies of version 3 go on being filled.
        schema_ = std::max(was, up_to < 0 || up_to > latest ? latest : up_to);
    }

    Added add_run(const NewRun& run) override {
        return write([&](Session& s) {
            Tallies t;
            const Added added = add(s, {&run}, t).at(0);
            flush(s, t);
            return added;
        });
    }

    // The runs in one transaction: the pages they share (the tallies' rows,
    // the indexes' inner pages) are written once for all of them, and each
    // table's rows of all of them go in a few statements (add).  A failure that is not passing may be one
    // run's own (a row the database refuses): then each run alone, so that
    // it takes no other with it.  So too when the database undid the batch
    // for another writer's sake (PostgreSQL: a batch locks the rows of many
    // runs, which another process's batch may lock in another order); a
    // run alone locks its rows in the order every change does.
    StoreError refused_run(const std::exception& e) const {
        // Marked as not passing, so that a batch that meets it is tried again run by run.
        return StoreError("the floor's database " + db_.name + ": adding a run failed (" + e.what() +
                              "); check the database and the program's log",
                          false);
    }

    std::vector<BatchAdded> add_runs(const std::vector<NewRun>& runs) override {
        std::vector<BatchAdded> out(runs.size());
        if (runs.empty()) return out;
        std::optional<StoreError> failed;
        try {
            write([&](Session& s) {
                Tallies t;
                std::vector<const NewRun*> each;
                for (const NewRun& run : runs) each.push_back(&run);
                const std::vector<Added> added = add(s, each, t);
                for (size_t i = 0; i < runs.size(); ++i) out[i].added = added[i];
                flush(s, t);
                return 0;
            });
            return out;
        } catch (const StoreError& e) {
            failed = e;
        } catch (const std::exception& e) {
            failed = refused_run(e);
        }
        if ((failed->passing && !failed->gave_way) || runs.size() == 1) {
            for (BatchAdded& b : out) b = {Added{}, failed};
            return out;
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            out[i] = {};
            try {
                out[i].added = add_run(runs[i]);
            } catch (const StoreError& e) {
                out[i].error = e;
            } catch (const std::exception& e) {
                out[i].error = refused_run(e);
            }
        }
        return out;
    }

    std::vector<RunRow> runs(const RunFilter& f) override {
        std::string sql = std::string("SELECT ") + kRowColumns + ", " + kAttempt + " FROM runs r";
        std::vector<Value> params;
        std::string where;
        // Adds the test and its value together, which keeps the placeholders and params in the
        // same order. An empty filter field adds neither, so the "U" that the upper bound would be
        // for an empty `to` is never bound.
        auto condition = [&](const std::string& value, const char* test, Value bound) {
            if (value.empty()) return;
            where += (where.empty() ? " WHERE " : " AND ") + std::string(test);
            params.push_back(std::move(bound));
        };
        condition(f.serial, "r.serial = ?", Value::text(f.serial));
        condition(f.station, "r.station = ?", Value::text(f.station));
        condition(f.outcome, "r.outcome = ?", Value::text(f.outcome));
        // A start time on day D sorts from "D" (inclusive) to "D" + "U" ('U'
        // follows the 'T' of "DTHH:MM:SS"), so the range uses the index.
        condition(f.from, "r.start_time >= ?", Value::text(f.from));
        condition(f.to, "r.start_time < ?", Value::text(f.to + "U"));
        // The id makes the order complete: without it, runs with the same start time could change
        // places between two pages, and one would be shown twice and another missed.
        sql += where + " ORDER BY r.start_time DESC, r.id DESC LIMIT ? OFFSET ?";
        // A limit of 0 or less becomes 1 and one of 5000 becomes 1000.
        params.push_back(Value::integer(std::clamp(f.limit, 1, 1000)));
        params.push_back(Value::integer(std::max(f.offset, 0)));
        return read([&](Session& s) {
            std::vector<RunRow> out;
            for (const Row& row : s.query(sql, params)) out.push_back(run_row(row));
            return out;
        });
    }

    std::optional<nlohmann::json> run(int64_t id) override {
        const std::string sql =
            schema_ >= 4 ? std::string("SELECT f.record, r.station, r.duration_s, r.arrived_at, r.facts_json, ") +
                               kAttempt + " FROM runs r JOIN run_files f ON f.run_id = r.id WHERE r.id = ?"
                         : std::string("SELECT r.record_json, r.station, r.duration_s, r.arrived_at, r.facts_json, ") +
                               kAttempt + " FROM runs r WHERE r.id = ?";
        return read([&](Session& s) -> std::optional<nlohmann::json> {
            const std::vector<Row> rows = s.query(sql, {Value::integer(id)});
            if (rows.empty()) return std::nullopt;
            const Row& row = rows[0];
            nlohmann::json j = nlohmann::json::parse(record_of(id, row[0]));
            j["id"] = id;
            j["station"] = as_text(row[1]);
            j["duration_s"] = row[2] ? nlohmann::json(as_real(row[2])) : nlohmann::json(nullptr);
            j["arrived_at"] = as_text(row[3]);
            j["attempt"] = as_int(row[5]);
            j["station_facts"] = row[4] ? nlohmann::json::parse(*row[4]) : nlohmann::json(nullptr);
            return j;
        });
    }

    std::optional<std::string> log(int64_t id, Log which) override {
        if (schema_ >= 4)
            return read([&](Session& s) -> std::optional<std::string> {
                std::vector<Row> rows =
                    s.query("SELECT logs, protocol_size FROM run_files WHERE run_id = ?", {Value::integer(id)});
                if (rows.empty()) return std::nullopt;
                std::string logs = unframed_of(id, "logs", rows[0][0]);
                const auto protocol_size = std::min(static_cast<size_t>(as_int(rows[0][1])), logs.size());
                if (which == Log::protocol) {
                    logs.resize(protocol_size);
                    return logs;
                }
                return logs.substr(protocol_size);
            });
        const char* sql = which == Log::protocol ? "SELECT protocol FROM run_logs WHERE run_id = ?"
                                                 : "SELECT screen FROM run_logs WHERE run_id = ?";
        return read([&](Session& s) -> std::optional<std::string> {
            std::vector<Row> rows = s.query(sql, {Value::integer(id)});
            if (rows.empty()) return std::nullopt;
            return std::move(rows[0][0]).value_or(std::string());
        });
    }

    std::vector<RunRow> unit(const std::string& serial) override {
        if (serial.empty()) return {};  // runs without a serial are no board's
        return read([&](Session& s) {
            std::vector<RunRow> out;
            for (const Row& row : s.query(std::string("SELECT ") + kRowColumns +
                                              " FROM runs r WHERE r.serial = ? ORDER BY r.start_time, r.id",
                                          {Value::text(serial)})) {
                out.push_back(run_row(row));
                // The rows come in the order that kAttempt counts by, so the place in the list is
                // the attempt: the first row gets 1. This spares a counting subquery for each row.
                out.back().attempt = static_cast<int>(out.size());
            }
            return out;
        });
    }

    std::vector<RunIdentification> identification(const std::string& serial, int max_runs) override {
        if (serial.empty() || max_runs <= 0) return {};
        const char* sql = schema_ >= 4 ? "SELECT r.id, f.record FROM runs r JOIN run_files f ON f.run_id = r.id "
                                         "WHERE r.serial = ? ORDER BY r.start_time DESC, r.id DESC LIMIT ?"
                                       : "SELECT id, record_json FROM runs WHERE serial = ? ORDER BY start_time "
                                         "DESC, id DESC LIMIT ?";
        return read([&](Session& s) {
            std::vector<RunIdentification> out;
            for (const Row& row : s.query(sql, {Value::text(serial), Value::integer(max_runs)})) {
                const int64_t id = as_int(row[0]);
                out.push_back(identification_of(id, record_of(id, row[1])));
            }
            std::reverse(out.begin(), out.end());
            return out;
        });
    }

    std::vector<YieldDay> yield(const std::string& from, const std::string& to,
                                const std::string& station) override {
        // Also serves as the scope: 0 with an empty station reads the floor's rows, 1 with a name
        // reads that station's. The floor's rows are not the sum of the stations' rows, since a
        // board tested at two stations is one unit of the floor but one of each station.
        const bool one_station = !station.empty();
        return read([&](Session& s) {
            std::vector<YieldDay> out;
            // A day is spread over several shards, and only their sum has a meaning: one shard
            // alone may even hold a negative count.
            for (const Row& row :
                 s.query("SELECT day, SUM(runs), SUM(units), SUM(first_pass), SUM(final_pass), SUM(retests) "
                         "FROM yield_days WHERE scope = ? AND station = ? AND day >= ? AND day <= ? "
                         "GROUP BY day HAVING SUM(runs) <> 0 OR SUM(units) <> 0 ORDER BY day",
                         {Value::integer(one_station), Value::text(one_station ? station : ""),
                          Value::text(from.empty() ? "0000-00-00" : from),
                          Value::text(to.empty() ? "9999-99-99" : to)})) {
                YieldDay d;
                d.day = as_text(row[0]);
                d.runs = as_int(row[1]);
                d.units = as_int(row[2]);
                d.first_pass = as_int(row[3]);
                d.final_pass = as_int(row[4]);
                d.retests = as_int(row[5]);
                out.push_back(std::move(d));
            }
            return out;
        });
    }

    std::vector<OutcomeDay> outcomes(const std::string& from, const std::string& to,
                                     const std::string& station) override {
        const bool one_station = !station.empty();
        return read([&](Session& s) {
            std::vector<OutcomeDay> out;
            // The columns count two things. The run counts belong to the day the run started, the
            // final counts to the day the board was first tested, so a retest on Tuesday can
            // change Monday's final_pass. The two groups need not add up to each other.
            for (
                const Row& row : s.query(
                    "SELECT day, SUM(pass_runs), SUM(fail_runs), SUM(aborted_runs), SUM(final_pass), "
                    "SUM(final_fail), SUM(final_aborted) FROM yield_days WHERE scope = ? AND station = ? AND "
                    "day >= ? AND day <= ? GROUP BY day HAVING SUM(runs) <> 0 ORDER BY day",
                    {Value::integer(one_station), Value::text(station), Value::text(first_day(from)),
                     Value::text(last_day(to))})) {
                OutcomeDay d;
                d.day = as_text(row[0]);
                d.pass_runs = as_int(row[1]);
                d.fail_runs = as_int(row[2]);
                d.aborted_runs = as_int(row[3]);
                d.final_pass = as_int(row[4]);
                d.final_fail = as_int(row[5]);
                d.final_aborted = as_int(row[6]);
                out.push_back(std::move(d));
            }
            return out;
        });
    }

    std::vector<FailureCount> failures(const std::string& from, const std::string& to,
                                       bool per_station) override {
        return read([&](Session& s) {
            std::vector<FailureCount> out;
            // Scope 0 comes first, as one list for the whole floor with an empty station; with
            // per_station the lists of the stations follow.
            for (int scope = 0; scope < (per_station ? 2 : 1); ++scope) {
                // Runs imported without a station count on the floor's list only.
                const std::vector<Row> rows = s.query(
                    "SELECT station, phase, kind, SUM(runs) FROM failure_days WHERE scope = ? AND day >= ? AND "
                    "day <= ? AND (scope = 0 OR station <> '') GROUP BY station, phase, kind HAVING SUM(runs) "
                    "<> 0",
                    {Value::integer(scope), Value::text(first_day(from)), Value::text(last_day(to))});
                const size_t begin = out.size();
                for (const Row& row : rows)
                    out.push_back({as_text(row[0]), as_text(row[1]), as_text(row[2]), as_int(row[3])});
                // Sorts only the rows of this scope, so the floor's list stays in front.
                std::sort(out.begin() + static_cast<std::ptrdiff_t>(begin), out.end(),
                          [](const FailureCount& a, const FailureCount& b) {
                              // a.runs and b.runs are swapped so that the larger count comes
                              // first: 5 runs against 3 compares 3 < 5, which is true, and the 5
                              // goes before. Phase and kind settle equal counts, so the order is
                              // the same on every call.
                              return std::tie(a.station, b.runs, a.phase, a.kind) <
                                     std::tie(b.station, a.runs, b.phase, b.kind);
                          });
            }
            return out;
        });
    }

    std::vector<std::string> measurement_names() override {
        return read([&](Session& s) {
            std::vector<std::string> out;
            for (const Row& row : s.query("SELECT name FROM measurement_names"))
                out.push_back(as_text(row[0]));
            // Sorted here and not in SQL, where the order would depend on the database's
            // collation.
            std::sort(out.begin(), out.end());
            return out;
        });
    }

    MeasurementSeries measurement(const std::string& name, const std::string& from, const std::string& to,
                                  const std::string& station, int max_points) override {
        return read([&](Session& s) {
            MeasurementSeries out;
            out.name = name;
            const std::vector<Row> known =
                s.query("SELECT units FROM measurement_names WHERE name = ?", {Value::text(name)});
            // A name never stored gives an empty series without any statistics, while a known name
            // without values in the range gets one entry with n 0.
            if (known.empty()) return out;
            out.units = as_text(known[0][0]);

            // The days' sums of each station, merged; the selection's are
            // those of its stations merged.  Runs imported without a
            // station count in the floor's figures only.
            const bool one_station = !station.empty();
            std::map<std::string, MeasurementDay> stations;
            for (const Row& row :
                 s.query(std::string(
                             "SELECT station, n, mean, m2, min, max, judged_start, judged_run, limit_min, "
                             "limit_max FROM measurement_days WHERE name = ? AND day >= ? AND day <= ?") +
                             (one_station ? " AND station = ?" : ""),
                         one_station ? std::vector<Value>{Value::text(name), Value::text(first_day(from)),
                                                          Value::text(last_day(to)), Value::text(station)}
                                     : std::vector<Value>{Value::text(name), Value::text(first_day(from)),
                                                          Value::text(last_day(to))})) {
                MeasurementDay d;
                d.values.n = as_int(row[1]);
                d.values.mean = as_real(row[2]);
                d.values.m2 = as_real(row[3]);
                d.values.min = as_real(row[4]);
                d.values.max = as_real(row[5]);
                if (row[6]) {
                    d.judged_start = as_text(row[6]);
                    d.judged_run = as_int(row[7]);
                    if (row[8]) d.limit_min = as_real(row[8]);
                    if (row[9]) d.limit_max = as_real(row[9]);
                }
                // A station has one row for each day; merging them gives its figures for the
                // range. The rows may come in any order.
                stations[as_text(row[0])].merge(d);
            }
            MeasurementDay all;
            for (const auto& [at, d] : stations) all.merge(d);
            // Only after `all` has taken them in: runs without a station belong to the floor's
            // figures but get no entry of their own below.
            stations.erase("");
            auto stats_of = [](const std::string& station, const Moments& m) {
                MeasurementStats st;
                st.station = station;
                st.n = m.n;
                st.mean = m.mean;
                st.sigma = m.sigma();
                st.min = m.min;
                st.max = m.max;
                return st;
            };
            // The first entry, with an empty station, is the whole selection; the stations follow
            // it in the order of their names.
            out.stats.push_back(stats_of("", all.values));
            for (const auto& [name_of_station, d] : stations)
                if (d.values.n) out.stats.push_back(stats_of(name_of_station, d.values));
            out.total = all.values.n;
            if (all.judged_start) {
                out.min = all.limit_min;
                out.max = all.limit_max;
            }

            // The newest points: those of the runs still in the queue, and
            // the newest of the index, walked down it.  The queue first: a folding that commits
            // between the two reads (PostgreSQL reads each statement anew)
            // shows a run twice, never not at all.
            const int limit = std::clamp(max_points, 0, kMaxPoints);
            // The statistics above are complete without points, so a caller that wants only
            // figures passes 0 and spares both queries. A negative number counts as 0.
            if (limit == 0 || out.total == 0) return out;
            // An empty `from` needs no special case: the empty string sorts before every start
            // time.
            const Value first = Value::text(from);
            const Value past = Value::text(to.empty() ? "A" : to + "U");  // '9' < 'A': every start time
            std::vector<Value> params = {Value::text(name), first, past};
            if (one_station) params.push_back(Value::text(station));
            // From the queue outwards (SQLite takes CROSS JOIN's order as
            // written): a planner that began at the runs of the range
            // walked every run of a year to find the queue's thousand.
            const std::vector<Row> queued = s.query(
                std::string(
                    "SELECT m.run_id, m.phase, m.position, r.start_time, r.station, r.serial, m.value, "
                    "m.min, m.max, m.within_limits FROM measurement_queue q CROSS JOIN runs r CROSS JOIN "
                    "measurements m WHERE r.id = q.run_id AND m.run_id = q.run_id AND m.name = ? AND "
                    "m.not_measured = '' AND r.start_time >= ? AND r.start_time < ?") +
                    (one_station ? " AND r.station = ?" : ""),
                params);
            // Added only after the queue's query has used params, which has no LIMIT. The
            // placeholders are name, from, past, then the station if there is one, then this.
            params.push_back(Value::integer(limit));
            // The newest `limit` points of the index are enough: a point further down has at least
            // `limit` newer ones before it and could not be in the answer.
            const std::vector<Row> indexed = s.query(
                std::string("SELECT run_id, phase, position, start_time, station, serial, value, min, max, "
                            "within_limits FROM measurement_points WHERE name = ? AND start_time >= ? AND "
                            "start_time < ?") +
                    (one_station ? " AND station = ?" : "") +
                    " ORDER BY start_time DESC, run_id DESC, phase DESC, position DESC LIMIT ?",
                params);
            // Points into `queued` and `indexed`, which must stay unchanged while `found` is in
            // use. The key names one measurement of one run, so the same measurement read from
            // both places has equal keys.
            struct Found {
                std::string start_time;
                int64_t run_id, phase, position;
                const Row* row;
                auto key() const { return std::tie(start_time, run_id, phase, position); }
            };
            std::vector<Found> found;
            // The queue's query does not test the value itself: NULL reads as NaN here and is left
            // out together with the infinities, as counted() does.
            for (const std::vector<Row>* rows : {&queued, &indexed})
                for (const Row& row : *rows)
                    if (std::isfinite(as_real(row[6])))
                        found.push_back(
                            {as_text(row[3]), as_int(row[0]), as_int(row[1]), as_int(row[2]), &row});
            std::sort(found.begin(), found.end(),
                      [](const Found& a, const Found& b) { return a.key() > b.key(); });
            // Needs the sort just before it, which puts equal keys side by side. It must also come
            // before the cut to `limit`, or a run seen twice would take the place of another
            // point.
            found.erase(std::unique(found.begin(), found.end(),
                                    [](const Found& a, const Found& b) { return a.key() == b.key(); }),
                        found.end());
            if (found.size() > static_cast<size_t>(limit)) found.resize(static_cast<size_t>(limit));
            // `found` runs from the newest down, for the cut; the answer goes from the oldest to
            // the newest.
            for (auto f = found.rbegin(); f != found.rend(); ++f) {
                const Row& row = *f->row;
                MeasurementPoint p;
                p.run_id = f->run_id;
                p.start_time = f->start_time;
                p.station = as_text(row[4]);
                p.serial = as_text(row[5]);
                p.value = as_real(row[6]);
                if (row[7]) p.min = as_real(row[7]);
                if (row[8]) p.max = as_real(row[8]);
                if (row[9]) p.within_limits = as_int(row[9]) != 0;
                out.points.push_back(std::move(p));
            }
            return out;
        });
    }

    std::vector<StationRow> stations(const std::string& today) override {
        // The LEFT JOIN keeps stations that have no runs today: their sums are NULL and as_int
        // gives its default. The day stands in the join's condition, since in a WHERE it would
        // drop those stations. SUM adds up the shards of the day.
        return read([&](Session& s) {
            std::vector<StationRow> out;
            for (
                const Row& row : s.query(
                    "SELECT s.station, s.last_arrival, s.last_start, s.waiting, SUM(y.runs), SUM(y.pass_runs), "
                    "SUM(y.units), SUM(y.first_pass) FROM stations s LEFT JOIN yield_days y ON y.scope = 1 AND "
                    "y.station = s.station AND y.day = ? GROUP BY s.station, s.last_arrival, s.last_start, "
                    "s.waiting",
                    {Value::text(today)})) {
                StationRow st;
                st.station = as_text(row[0]);
                st.last_arrival = as_text(row[1]);
                st.last_start = as_text(row[2]);
                if (row[3]) st.waiting = as_int(row[3]);
                st.runs_today = as_int(row[4]);
                st.pass_runs_today = as_int(row[5]);
                st.units_today = as_int(row[6]);
                st.first_pass_today = as_int(row[7]);
                out.push_back(std::move(st));
            }
            // By bytes (PostgreSQL would order text by its collation).
            std::sort(out.begin(), out.end(),
                      [](const StationRow& a, const StationRow& b) { return a.station < b.station; });
            return out;
        });
    }

    // Goes through the pool and a transaction like any read, so it also shows whether a session
    // can be had. A failure is thrown.
    void ping() override {
        read([&](Session& s) { return s.query("SELECT 1").size(); });
    }

private:
    // A run's record's JSON as its row holds it: in a frame from schema 4
    // on, as text before.
    std::string record_of(int64_t id, const Cell& cell) const {
        return schema_ >= 4 ? unframed_of(id, "record", cell) : as_text(cell);
    }
    std::string unframed_of(int64_t id, const char* what, const Cell& cell) const {
        try {
            return unframed(as_text(cell));
        } catch (const DamagedFrame& e) {
            throw StoreError("the floor's database " + db_.name + ": the run " + std::to_string(id) + "'s " +
                                 what + " cannot be read (" + e.what() +
                                 "): the database is damaged; restore it from a backup",
                             false);
        }
    }

    // Call only with writer_m_ held. The session is opened at first use and replaced once it is no
    // longer usable; when opening throws, the next call tries again.
    Session& writer() {
        if (!writer_ || !writer_->usable()) writer_ = db_.open();
        return *writer_;
    }

    // Runs f between begin and commit and returns its result only after the commit, so a caller
    // never sees the result of a change that was not kept. A failed commit also goes through
    // rollback, which leaves the session without a transaction. The exception then reaches the
    // caller unchanged.
    template <typename F>
    static std::invoke_result_t<F&, Session&> in_transaction(Session& s, bool change, F& f) {
        if (change)
            s.begin_write();
        else
            s.begin_read();
        try {
            auto result = f(s);
            s.commit();
            return result;
        } catch (...) {
            s.rollback();
            throw;
        }
    }

    // With a single writer the lock is held for the whole transaction, so changes queue up here.
    // Otherwise they run side by side on pooled sessions and the database's row locks order them.
    // f must not call write or read itself: the lock cannot be taken twice, and the pool could
    // have no session left.
    template <typename F>
    std::invoke_result_t<F&, Session&> write(F&& f) {
        if (db_.single_writer) {
            std::lock_guard lock(writer_m_);
            return in_transaction(writer(), true, f);
        }
        SessionPool::Lease s = pool_.take();
        return in_transaction(*s, true, f);
    }

    // Takes a pooled session even with a single writer, so that reads do not wait for writer_m_.
    template <typename F>
    std::invoke_result_t<F&, Session&> read(F&& f) {
        SessionPool::Lease s = pool_.take();
        return in_transaction(*s, false, f);
    }

    // Adds `runs` in the transaction, in their order (so their ids are in
    // it too), their sums to `t`: each table's rows of the whole batch in
    // a few statements, not a few a run (PostgreSQL: a round trip each).
    // Two copies of one run are one: the later answered as there already.
    std::vector<Added> add(Session& s, const std::vector<const NewRun*>& runs, Tallies& t) {
        std::vector<Added> out(runs.size());
        // Each run's first copy in the batch.
        std::vector<size_t> first(runs.size());
        std::vector<size_t> firsts;
        {
            std::unordered_map<std::string_view, size_t> seen;
            for (size_t i = 0; i < runs.size(); ++i) {
                const auto [at, fresh] = seen.emplace(runs[i]->identity, i);
                first[i] = at->second;
                if (fresh) firsts.push_back(i);
            }
        }
        struct Derived {
            std::string day, outcome;
            record::RunFailure failure;
        };
        std::vector<Derived> derived(runs.size());
        // Up to schema 4 the run's row holds its record's JSON; from then
        // on run_files does, in a frame, written below for the runs new to
        // the store only.
        std::string columns =
            "identity, serial, start_time, start_day, board_number, station, operator, outcome, verdict, "
            "end_kind, failing_phase, first_failure, error_count, duration_s, arrived_at, facts_json";
        if (schema_ < 4) columns += ", record_json";
        if (schema_ >= 3) columns += ", failure_phase, failure_kind";
        const size_t column_count = 16 + (schema_ < 4 ? 1 : 0) + (schema_ >= 3 ? 2 : 0);
        std::vector<Value> values;
        values.reserve(firsts.size() * column_count);
        for (size_t i : firsts) {
            const NewRun& run = *runs[i];
            const record::RunRecord& r = run.record;
            Derived& d = derived[i];
            d.day = r.start_time.substr(0, std::min<size_t>(10, r.start_time.size()));
            d.outcome = record::name_of(r.result);
            d.failure = record::failure_of(r);
            for (Value v :
                 {Value::text(run.identity), Value::text(r.dut_id), Value::text(r.start_time),
                  Value::text(d.day), Value::maybe(r.board_number), Value::text(run.station),
                  Value::text(run.facts ? run.facts->operator_name : ""), Value::text(d.outcome),
                  Value::text(record::name_of(r.verdict)), Value::text(record::name_of(r.end)),
                  Value::text(r.failing_phase), Value::text(r.first_failure), Value::maybe(r.error_count),
                  run.facts ? Value::real(run.facts->duration_s) : Value(), Value::text(run.arrived_at),
                  run.facts ? Value::text(json_text(delivery::to_json(*run.facts))) : Value()})
                values.push_back(std::move(v));
            if (schema_ < 4) values.push_back(Value::text(json_text(record::to_json(r))));
            if (schema_ >= 3) {
                values.push_back(Value::text(d.failure.phase));
                values.push_back(Value::text(d.failure.kind));
            }
        }
        std::unordered_map<std::string, int64_t> new_ids;
        for (Row& row : insert_rows(s, "INSERT INTO runs (" + columns + ")", column_count, std::move(values),
                                    " ON CONFLICT (identity) DO NOTHING RETURNING id, identity"))
            new_ids.emplace(std::move(as_text(row[1])), as_int(row[0]));
        // The runs there already (or added meanwhile by another process).
        std::vector<Value> there_keys;
        for (size_t i : firsts)
            if (!new_ids.count(runs[i]->identity)) there_keys.push_back(Value::text(runs[i]->identity));
        std::unordered_map<std::string, Added> there;
        if (!there_keys.empty())
            for (const Row& row : select_in(s, "SELECT identity, id, outcome FROM runs WHERE identity IN (",
                                            "?", 1, there_keys, ")"))
                there.emplace(as_text(row[0]), Added{as_int(row[1]), false, as_text(row[2])});
        std::vector<size_t> added;  // the runs new to the store, in order
        for (size_t i = 0; i < runs.size(); ++i) {
            if (first[i] != i) {
                out[i] = {out[first[i]].id, false, out[first[i]].outcome};
                continue;
            }
            if (const auto it = new_ids.find(runs[i]->identity); it != new_ids.end()) {
                out[i] = {it->second, true, derived[i].outcome};
                added.push_back(i);
                continue;
            }
            const auto it = there.find(runs[i]->identity);
            if (it == there.end())
                throw StoreError(
                    "the run " + runs[i]->identity + " is neither new nor there (a database fault)", true);
            out[i] = it->second;
        }
        if (added.empty()) return out;

        std::vector<Value> logs, phases, measurements, errors, queued;
        // A batch of many runs writes its values straight into the points'
        // index, in the index's order, each name's place once; a few runs
        // would write each of those places for a few values, so their
        // values wait in the queue (fold_points).
        const bool points_now = schema_ >= 3 && static_cast<int64_t>(added.size()) >= db_.points_at_once_from;
        struct Point {
            const record::Measurement* m;
            const NewRun* run;
            int64_t id, phase, position;
            auto key() const { return std::tie(m->name, run->record.start_time, id, phase, position); }
        };
        std::vector<Point> points;
        {
            size_t phase_count = 0, measurement_count = 0, error_count = 0;
            for (size_t i : added)
                for (const record::Phase& ph : runs[i]->record.phases) {
                    ++phase_count;
                    measurement_count += ph.measurements.size();
                    error_count += ph.errors.size();
                }
            logs.reserve(4 * added.size());
            phases.reserve(5 * phase_count);
            measurements.reserve(10 * measurement_count);
            errors.reserve(6 * error_count);
        }
        std::map<std::string, std::string> names;  // name: units
        for (size_t i : added) {
            const NewRun& run = *runs[i];
            const record::RunRecord& r = run.record;
            const int64_t id = out[i].id;
            if (schema_ >= 4)
                for (Value v : {Value::integer(id), Value::blob(framed(run.protocol_log + run.screen_log)),
                                Value::integer(static_cast<int64_t>(run.protocol_log.size())),
                                Value::blob(framed(json_text(record::to_json(r))))})
                    logs.push_back(std::move(v));
            else
                for (Value v : {Value::integer(id), Value::blob(run.protocol_log), Value::blob(run.screen_log)})
                    logs.push_back(std::move(v));
            bool has_points = false;
            std::map<MeasurementDayKey, MeasurementDay> measured;
            for (size_t p = 0; p < r.phases.size(); ++p) {
                const record::Phase& ph = r.phases[p];
                const auto at = static_cast<int64_t>(p);
                for (Value v : {Value::integer(id), Value::integer(at), Value::text(ph.name),
                                Value::text(record::name_of(ph.result)), Value::text(ph.reason)})
                    phases.push_back(std::move(v));
                for (size_t m = 0; m < ph.measurements.size(); ++m) {
                    const record::Measurement& x = ph.measurements[m];
                    std::optional<int64_t> within;
                    if (x.within_limits) within = *x.within_limits ? 1 : 0;
                    for (Value v : {Value::integer(id), Value::integer(at),
                                    Value::integer(static_cast<int64_t>(m)), Value::text(x.name),
                                    Value::real(x.value), Value::text(x.units), Value::maybe(x.min),
                                    Value::maybe(x.max), Value::maybe(within), Value::text(x.not_measured)})
                        measurements.push_back(std::move(v));
                    names.emplace(x.name, x.units);
                    if (!counted(x)) continue;
                    has_points = true;
                    if (points_now) points.push_back({&x, &run, id, at, static_cast<int64_t>(m)});
                    measured[{x.name, derived[i].day, run.station}].add(
                        x.value, r.start_time, id, x.within_limits.has_value(), x.min, x.max);
                }
                for (size_t e = 0; e < ph.errors.size(); ++e) {
                    const record::LogLine& l = ph.errors[e];
                    for (Value v :
                         {Value::integer(id), Value::integer(at), Value::integer(static_cast<int64_t>(e)),
                          Value::text(l.text), Value::text(l.where.log), Value::integer(l.where.line)})
                        errors.push_back(std::move(v));
                }
            }
            if (schema_ < 3) continue;
            // The measurements', the failure modes' and the station's sums,
            // added to their rows once at the batch's end (flush).
            for (const auto& [key, d] : measured) t.measured[key].merge(d);
            if (r.result != record::Outcome::pass) {
                const record::RunFailure& f = derived[i].failure;
                ++t.failures[{0, derived[i].day, "", f.phase, f.kind}];
                ++t.failures[{1, derived[i].day, run.station, f.phase, f.kind}];
            }
            // The points' index is filled a few hundred runs at a time (see
            // fold_points); until then a run waits in the queue.
            if (has_points && !points_now) queued.push_back(Value::integer(id));
            if (!run.station.empty()) {
                // The newest delivery by arrival, then by run: a run imported
                // later than the station's uploads counts as its last word.
                Tallies::Delivery last{run.arrived_at, id, r.start_time, std::nullopt};
                if (run.facts) last.waiting = run.facts->waiting;
                auto [at, fresh] = t.stations.emplace(run.station, last);
                if (!fresh &&
                    std::tie(at->second.arrived_at, at->second.run) < std::tie(last.arrived_at, last.run))
                    at->second = last;
            }
        }
        if (schema_ >= 4)
            insert_rows(s, "INSERT INTO run_files (run_id, logs, protocol_size, record)", 4, std::move(logs));
        else
            insert_rows(s, "INSERT INTO run_logs (run_id, protocol, screen)", 3, std::move(logs));
        insert_rows(s, "INSERT INTO phases (run_id, position, name, outcome, reason)", 5, std::move(phases));
        insert_rows(s,
                    "INSERT INTO measurements (run_id, phase, position, name, value, units, min, max, "
                    "within_limits, not_measured)",
                    10, std::move(measurements));
        insert_rows(s, "INSERT INTO error_lines (run_id, phase, position, text, log, line)", 6,
                    std::move(errors));
        if (schema_ < 2) return out;

        // The tallies, each table's rows locked in the order of their keys,
        // the tables in this order: units, measurement names, yield_days,
        // failure_days, measurement_days, stations.  The days' sums are
        // added to their rows once at the batch's end (flush).
        for (size_t i : added)
            for (int scope = 0; scope < 2; ++scope)
                count_run(t.days[{scope, scope ? runs[i]->station : "", derived[i].day}], derived[i].outcome);
        add_units(s, runs, added, t);
        if (schema_ >= 3) t.names.insert(names.begin(), names.end());
        if (t.shard < 0)
            t.shard = static_cast<int64_t>(std::hash<std::string>{}(runs[added.front()]->identity) % kShards);
        if (schema_ < 3) return out;
        if (points_now) {
            std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.key() < b.key(); });
            std::vector<Value> rows;
            rows.reserve(11 * points.size());
            for (const Point& p : points) {
                std::optional<int64_t> within;
                if (p.m->within_limits) within = *p.m->within_limits ? 1 : 0;
                for (Value v : {Value::text(p.m->name), Value::text(p.run->record.start_time), Value::integer(p.id),
                                Value::integer(p.phase), Value::integer(p.position), Value::text(p.run->station),
                                Value::text(p.run->record.dut_id), Value::real(p.m->value), Value::maybe(p.m->min),
                                Value::maybe(p.m->max), Value::maybe(within)})
                    rows.push_back(std::move(v));
            }
            insert_rows(s,
                        "INSERT INTO measurement_points (name, start_time, run_id, phase, position, station, "
                        "serial, value, min, max, within_limits)",
                        11, std::move(rows));
            return out;
        }
        insert_rows(s, "INSERT INTO measurement_queue (run_id)", 1, std::move(queued));
        // Every so many runs this store queued (not by id: PostgreSQL's
        // ids have gaps), so that the queue stays short whoever adds.
        const int64_t every = std::max<int64_t>(db_.fold_points_every, 1);
        const auto n = static_cast<int64_t>(added.size());
        const int64_t before = added_.fetch_add(n);
        if ((before + n) / every != before / every) fold_points(s);
        return out;
    }

    // The boards' tallies (units): per board (scope 0, station '') and per
    // board and station (scope 1) its first and last run by start time and
    // its number of runs.  Each added run's change in the batch's order,
    // from the rows there are, then each row written once; each change's
    // days (the unit's first day, before and after) go to `t`.
    void add_units(Session& s, const std::vector<const NewRun*>& runs, const std::vector<size_t>& added,
                   Tallies& t) {
        using Key = std::tuple<int64_t, std::string, std::string>;  // scope, serial, station as stored
        std::map<Key, std::optional<UnitState>> units;              // none: no row yet
        const auto key_of = [&](const NewRun& run, int scope) {
            return Key{scope, Value::text(run.record.dut_id).s, scope ? Value::text(run.station).s : ""};
        };
        for (size_t i : added)
            if (!runs[i]->record.dut_id.empty())
                for (int scope = 0; scope < 2; ++scope) units.emplace(key_of(*runs[i], scope), std::nullopt);
        if (units.empty()) return;
        const auto bound = [](const Key& k, std::vector<Value>& to) {
            to.push_back(Value::integer(std::get<0>(k)));
            to.push_back(Value::text(std::get<1>(k)));
            to.push_back(Value::text(std::get<2>(k)));
        };
        const auto key_of_row = [](const Row& row) {
            return Key{as_int(row[0]), as_text(row[1]), as_text(row[2])};
        };
        std::set<Key> claimed;
        if (s.postgres()) {
            // The keys without a row are claimed first, in key order (a row
            // written over below): a concurrent change of the same board
            // waits here for this one, and then finds its row.
            std::vector<Value> blank;
            for (const auto& [key, state] : units) {
                bound(key, blank);
                for (int c = 0; c < 5; ++c) blank.push_back(Value::text(""));
                blank.push_back(Value::integer(0));
            }
            for (const Row& row :
                 insert_rows(s,
                             "INSERT INTO units (scope, serial, station, first_start, first_day, "
                             "first_outcome, last_start, last_outcome, runs)",
                             9, std::move(blank),
                             " ON CONFLICT (scope, serial, station) DO NOTHING RETURNING scope, "
                             "serial, station"))
                claimed.insert(key_of_row(row));
        }
        std::vector<Value> keys;
        for (const auto& [key, state] : units)
            if (!claimed.count(key)) bound(key, keys);
        if (!keys.empty())
            for (const Row& row : select_in(
                     s,
                     "SELECT scope, serial, station, first_start, first_day, first_outcome, last_start, "
                     "last_outcome, runs FROM units WHERE (scope, serial, station) IN (VALUES ",
                     "(CAST(? AS BIGINT), ?, ?)", 3, keys,
                     std::string(") ORDER BY scope, serial, station") +
                         (s.postgres() ? " FOR UPDATE" : ""))) {
                const auto it = units.find(key_of_row(row));
                if (it == units.end()) continue;
                it->second = UnitState{as_text(row[3]), as_text(row[4]), as_text(row[5]),
                                       as_text(row[6]), as_text(row[7]), as_int(row[8])};
            }
        if (s.postgres())
            for (const auto& [key, state] : units)
                if (!state && !claimed.count(key))
                    throw StoreError("the board " + std::get<1>(key) +
                                         "'s tally is neither new nor there (a database fault)",
                                     true);
        for (size_t i : added) {
            const NewRun& run = *runs[i];
            const record::RunRecord& r = run.record;
            if (r.dut_id.empty()) continue;
            const std::string day = r.start_time.substr(0, std::min<size_t>(10, r.start_time.size()));
            const std::string outcome = record::name_of(r.result);
            for (int scope = 0; scope < 2; ++scope) {
                const std::string station = scope ? run.station : "";
                const auto count = [&](const UnitState& u, int sign) {
                    count_unit(t.days[{scope, station, u.first_day}], u, sign);
                };
                std::optional<UnitState>& state = units.at(key_of(run, scope));
                const UnitState now{r.start_time, day, outcome, r.start_time, outcome, 1};
                if (!state) {
                    state = now;
                    count(now, +1);
                    continue;
                }
                // Later in (start time, id) order than every run there, unless
                // it started earlier: ties go to the older run.
                const UnitState old = *state;
                UnitState next = old;
                ++next.runs;
                if (r.start_time < old.first_start) {
                    next.first_start = r.start_time;
                    next.first_day = day;
                    next.first_outcome = outcome;
                }
                if (r.start_time >= old.last_start) {
                    next.last_start = r.start_time;
                    next.last_outcome = outcome;
                }
                count(old, -1);
                count(next, +1);
                state = next;
            }
        }
        std::vector<Value> rows;
        for (const auto& [key, state] : units) {
            bound(key, rows);
            for (Value v : {Value::text(state->first_start), Value::text(state->first_day),
                            Value::text(state->first_outcome), Value::text(state->last_start),
                            Value::text(state->last_outcome), Value::integer(state->runs)})
                rows.push_back(std::move(v));
        }
        insert_rows(
            s,
            "INSERT INTO units (scope, serial, station, first_start, first_day, first_outcome, last_start, "
            "last_outcome, runs)",
            9, std::move(rows),
            " ON CONFLICT (scope, serial, station) DO UPDATE SET first_start = excluded.first_start, "
            "first_day = excluded.first_day, first_outcome = excluded.first_outcome, last_start = "
            "excluded.last_start, last_outcome = excluded.last_outcome, runs = excluded.runs");
    }

    // Adds a batch's sums to their rows, each table's rows in the order of
    // their keys, the tables in this order: measurement names, yield_days,
    // failure_days, measurement_days, stations.
    void flush(Session& s, const Tallies& t) {
        if (schema_ < 2) return;
        if (schema_ >= 3) {
            std::vector<Value> named;
            for (const auto& [name, units] : t.names) {
                named.push_back(Value::text(name));
                named.push_back(Value::text(units));
            }
            insert_rows(s, "INSERT INTO measurement_names (name, units)", 2, std::move(named),
                        " ON CONFLICT (name) DO NOTHING");
        }
        std::vector<Value> rows;
        for (const auto& [key, delta] : t.days) {
            if (delta.zero()) continue;
            const auto& [scope, station, day] = key;
            for (Value v :
                 {Value::integer(scope), Value::text(station), Value::text(day), Value::integer(t.shard),
                  Value::integer(delta.runs), Value::integer(delta.units), Value::integer(delta.first_pass),
                  Value::integer(delta.final_pass), Value::integer(delta.retests)})
                rows.push_back(std::move(v));
            if (schema_ >= 3)
                for (int64_t v : {delta.pass_runs, delta.fail_runs, delta.aborted_runs, delta.final_fail,
                                  delta.final_aborted})
                    rows.push_back(Value::integer(v));
        }
        if (schema_ < 3) {
            insert_rows(
                s,
                "INSERT INTO yield_days (scope, station, day, shard, runs, units, first_pass, final_pass, "
                "retests)",
                9, std::move(rows),
                " ON CONFLICT (scope, station, day, shard) DO UPDATE SET runs = yield_days.runs + "
                "excluded.runs, units = yield_days.units + excluded.units, first_pass = "
                "yield_days.first_pass + excluded.first_pass, final_pass = yield_days.final_pass + "
                "excluded.final_pass, retests = yield_days.retests + excluded.retests");
            return;
        }
        insert_rows(
            s,
            "INSERT INTO yield_days AS y (scope, station, day, shard, runs, units, first_pass, final_pass, "
            "retests, pass_runs, fail_runs, aborted_runs, final_fail, final_aborted)",
            14, std::move(rows),
            " ON CONFLICT (scope, station, day, shard) DO UPDATE SET runs = y.runs + excluded.runs, units "
            "= y.units + excluded.units, first_pass = y.first_pass + excluded.first_pass, final_pass = "
            "y.final_pass + excluded.final_pass, retests = y.retests + excluded.retests, pass_runs = "
            "y.pass_runs + excluded.pass_runs, fail_runs = y.fail_runs + excluded.fail_runs, "
            "aborted_runs = y.aborted_runs + excluded.aborted_runs, final_fail = y.final_fail + "
            "excluded.final_fail, final_aborted = y.final_aborted + excluded.final_aborted");
        std::vector<Value> failures;
        for (const auto& [key, runs] : t.failures) {
            const auto& [scope, day, station, phase, kind] = key;
            for (Value v : {Value::integer(scope), Value::text(day), Value::text(station), Value::text(phase),
                            Value::text(kind), Value::integer(runs)})
                failures.push_back(std::move(v));
        }
        insert_rows(
            s, "INSERT INTO failure_days (scope, day, station, phase, kind, runs)", 6, std::move(failures),
            " ON CONFLICT (scope, day, station, phase, kind) DO UPDATE SET runs = failure_days.runs + "
            "excluded.runs");
        add_measurement_days(s, t.measured);
        std::vector<Value> stations;
        for (const auto& [station, d] : t.stations)
            for (Value v : {Value::text(station), Value::text(d.arrived_at), Value::text(d.start_time),
                            Value::integer(d.run), Value::maybe(d.waiting)})
                stations.push_back(std::move(v));
        insert_rows(s, "INSERT INTO stations (station, last_arrival, last_start, last_run, waiting)", 5,
                    std::move(stations),
                    " ON CONFLICT (station) DO UPDATE SET last_arrival = excluded.last_arrival, last_start = "
                    "excluded.last_start, last_run = excluded.last_run, waiting = excluded.waiting WHERE "
                    "excluded.last_arrival > stations.last_arrival OR (excluded.last_arrival = "
                    "stations.last_arrival AND excluded.last_run > stations.last_run)");
    }

    // Moves the runs of the queue into measurement_points.  Each run's
    // values go to as many places of the index as it has names (a page of
    // the database each, written whole to SQLite's WAL at every commit):
    // a few hundred runs at once write each place once.  A run is taken
    // from the queue by one change only: a second folding at the same time
    // (PostgreSQL) waits for the first's rows and finds them gone.
    static void fold_points(Session& s) {
        // PostgreSQL: the queued runs as an array, which its planner looks
        // up in the measurements' key.  With IN it took the filter below
        // for one that few rows pass and compared every queued run with
        // every measurement: 5 s a folding at 10,000 runs, nine tenths of
        // an import's time.
        const std::string queued_runs = s.postgres() ? "m.run_id = ANY (ARRAY(SELECT run_id FROM queued))"
                                                     : "m.run_id IN (SELECT run_id FROM queued)";
        const std::string move =
            "INSERT INTO measurement_points (name, start_time, run_id, phase, position, station, serial, value, "
            "min, max, within_limits) SELECT m.name, r.start_time, m.run_id, m.phase, m.position, r.station, "
            "r.serial, m.value, m.min, m.max, m.within_limits FROM measurements m JOIN runs r ON r.id = m.run_id "
            // a number, as counted(): NULL (NaN) fails, and so does an
            // infinity (minus itself NaN)
            "WHERE " +
            queued_runs + " AND m.not_measured = '' AND m.value - m.value = 0";
        if (s.postgres()) {
            // One statement, one snapshot: the runs it takes from the queue
            // are those it moves.
            s.query("WITH queued AS (DELETE FROM measurement_queue RETURNING run_id) " + move);
        } else {
            // One statement (SQLite keeps a statement's undo: many
            // statements over the same pages would keep them many times);
            // SQLite's one writer is this one.
            s.query("WITH queued AS (SELECT run_id FROM measurement_queue) " + move);
            s.query("DELETE FROM measurement_queue");
        }
    }

    // At most this many points of a measurement in one answer.
    static constexpr int kMaxPoints = 100000;

    // Must stay before pool_, which is built from its open function and session limit.
    Database db_;
    SessionPool pool_;
    // Set once by migrate_to, before the store is handed out, and only read after that; so it
    // needs no lock.
    int schema_ = 0;                 // the database's schema version
    // Atomic because changes on several pooled sessions count at the same time.
    std::atomic<int64_t> added_{0};  // runs added, for fold_points
    std::mutex writer_m_;
    // Used only when the database has a single writer, and guarded by writer_m_.
    std::unique_ptr<Session> writer_;
};

}  // namespace

// The store is migrated before anyone gets it; when the migration throws, no store is returned.
std::unique_ptr<Store> make_sql_store(Database db, int up_to) {
    auto store = std::make_unique<SqlStore>(std::move(db));
    store->migrate_to(up_to);
    return store;
}

// The URL's scheme chooses the database, and must stand at the very start. Whatever begins
// otherwise is handed to SQLite, so a mistyped scheme is not reported here.
std::unique_ptr<Store> open_store(const std::string& db) {
    if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0)
        return make_sql_store(postgres_database(db));
    return make_sql_store(sqlite_database(db));
}

}  // namespace shopfloor
