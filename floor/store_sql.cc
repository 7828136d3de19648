// The Store's queries and changes, written once for both databases.
#include "floor/store_sql.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <type_traits>

#include "record/json_record.h"

namespace shopfloor {

Value Value::integer(int64_t v) {
    Value x;
    x.kind = Kind::integer;
    x.i = v;
    return x;
}

Value Value::real(double v) {
    if (std::isnan(v)) return Value();
    Value x;
    x.kind = Kind::real;
    x.d = v;
    return x;
}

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

int64_t as_int(const Cell& c, int64_t otherwise) {
    if (!c || c->empty()) return otherwise;
    return std::stoll(*c);
}

double as_real(const Cell& c) {
    if (!c || c->empty()) return std::nan("");
    return std::stod(*c);
}

const std::string& as_text(const Cell& c) {
    static const std::string none;
    return c ? *c : none;
}

SessionPool::Lease SessionPool::take() {
    {
        std::unique_lock lock(m_);
        freed_.wait(lock, [&] { return !idle_.empty() || open_count_ < max_open_; });
        if (!idle_.empty()) {
            std::unique_ptr<Session> s = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(s));
        }
        ++open_count_;
    }
    try {
        return Lease(*this, open_());
    } catch (...) {
        std::lock_guard lock(m_);
        --open_count_;
        freed_.notify_one();
        throw;
    }
}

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
const char* kAttempt =
    "CASE WHEN r.serial = '' THEN 0 ELSE (SELECT COUNT(*) FROM runs a WHERE a.serial = r.serial AND "
    "(a.start_time < r.start_time OR (a.start_time = r.start_time AND a.id <= r.id))) END";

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
    std::string first_start, first_day, first_outcome, last_start, last_outcome;
    int64_t runs = 0;
};

// A change of one day's tally.
struct DayDelta {
    int64_t runs = 0, units = 0, first_pass = 0, final_pass = 0, retests = 0;
    bool zero() const { return !runs && !units && !first_pass && !final_pass && !retests; }
};

void count_unit(std::map<std::string, DayDelta>& days, const UnitState& u, int sign) {
    DayDelta& d = days[u.first_day];
    d.units += sign;
    d.first_pass += sign * (u.first_outcome == "PASS");
    d.final_pass += sign * (u.last_outcome == "PASS");
    d.retests += sign * (u.runs - 1);
}

// INSERT of `rows` rows of `columns` columns: "(?, ?), (?, ?)".
std::string value_rows(size_t rows, size_t columns) {
    std::string one = "(";
    for (size_t c = 0; c < columns; ++c) one += c ? ", ?" : "?";
    one += ")";
    std::string all;
    for (size_t r = 0; r < rows; ++r) all += (r ? ", " : "") + one;
    return all;
}

// Rows inserted in statements of at most this many rows (SQLite binds at
// most 32766 values; the statements are prepared once per row count).
constexpr size_t kRowsPerInsert = 64;

// Each run's tallies go to one of these shards of its day's row.
constexpr size_t kShards = 16;

void insert_rows(Session& s, const std::string& head, size_t columns, const std::vector<Value>& values) {
    const size_t rows = values.size() / columns;
    for (size_t done = 0; done < rows; done += kRowsPerInsert) {
        const size_t n = std::min(kRowsPerInsert, rows - done);
        std::vector<Value> part(values.begin() + done * columns, values.begin() + (done + n) * columns);
        s.query(head + " VALUES " + value_rows(n, columns), part);
    }
}

std::string json_text(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class SqlStore : public Store {
public:
    SqlStore(Database db) : db_(std::move(db)), pool_(db_.open, db_.max_sessions) {}

    void migrate_to(int up_to) {
        if (db_.single_writer) {
            std::lock_guard lock(writer_m_);
            migrate(writer(), up_to);
        } else {
            SessionPool::Lease s = pool_.take();
            migrate(*s, up_to);
        }
    }

    Added add_run(const NewRun& run) override {
        return write([&](Session& s) { return add(s, run); });
    }

    std::vector<RunRow> runs(const RunFilter& f) override {
        std::string sql = std::string("SELECT ") + kRowColumns + ", " + kAttempt + " FROM runs r";
        std::vector<Value> params;
        std::string where;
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
        sql += where + " ORDER BY r.start_time DESC, r.id DESC LIMIT ? OFFSET ?";
        params.push_back(Value::integer(std::clamp(f.limit, 1, 1000)));
        params.push_back(Value::integer(std::max(f.offset, 0)));
        return read([&](Session& s) {
            std::vector<RunRow> out;
            for (const Row& row : s.query(sql, params)) out.push_back(run_row(row));
            return out;
        });
    }

    std::optional<nlohmann::json> run(int64_t id) override {
        return read([&](Session& s) -> std::optional<nlohmann::json> {
            const std::vector<Row> rows = s.query(
                std::string("SELECT r.record_json, r.station, r.duration_s, r.arrived_at, r.facts_json, ") +
                    kAttempt + " FROM runs r WHERE r.id = ?",
                {Value::integer(id)});
            if (rows.empty()) return std::nullopt;
            const Row& row = rows[0];
            nlohmann::json j = nlohmann::json::parse(as_text(row[0]));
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
                out.back().attempt = static_cast<int>(out.size());
            }
            return out;
        });
    }

    std::vector<YieldDay> yield(const std::string& from, const std::string& to,
                                const std::string& station) override {
        const bool one_station = !station.empty();
        return read([&](Session& s) {
            std::vector<YieldDay> out;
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

    void ping() override {
        read([&](Session& s) { return s.query("SELECT 1").size(); });
    }

private:
    Session& writer() {
        if (!writer_ || !writer_->usable()) writer_ = db_.open();
        return *writer_;
    }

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

    template <typename F>
    std::invoke_result_t<F&, Session&> write(F&& f) {
        if (db_.single_writer) {
            std::lock_guard lock(writer_m_);
            return in_transaction(writer(), true, f);
        }
        SessionPool::Lease s = pool_.take();
        return in_transaction(*s, true, f);
    }

    template <typename F>
    std::invoke_result_t<F&, Session&> read(F&& f) {
        SessionPool::Lease s = pool_.take();
        return in_transaction(*s, false, f);
    }

    static Added add(Session& s, const NewRun& run) {
        const record::RunRecord& r = run.record;
        const std::string day = r.start_time.substr(0, std::min<size_t>(10, r.start_time.size()));
        const std::string outcome = record::name_of(r.result);
        std::vector<Row> got = s.query(
            "INSERT INTO runs (identity, serial, start_time, start_day, board_number, station, operator, outcome, "
            "verdict, end_kind, failing_phase, first_failure, error_count, duration_s, arrived_at, record_json, "
            "facts_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (identity) DO NOTHING RETURNING id",
            {Value::text(run.identity), Value::text(r.dut_id), Value::text(r.start_time), Value::text(day),
             Value::maybe(r.board_number), Value::text(run.station),
             Value::text(run.facts ? run.facts->operator_name : ""), Value::text(outcome),
             Value::text(record::name_of(r.verdict)), Value::text(record::name_of(r.end)),
             Value::text(r.failing_phase), Value::text(r.first_failure), Value::maybe(r.error_count),
             run.facts ? Value::real(run.facts->duration_s) : Value(), Value::text(run.arrived_at),
             Value::text(json_text(record::to_json(r))),
             run.facts ? Value::text(json_text(delivery::to_json(*run.facts))) : Value()});
        if (got.empty()) {
            const std::vector<Row> there =
                s.query("SELECT id, outcome FROM runs WHERE identity = ?", {Value::text(run.identity)});
            if (there.empty())
                throw StoreError("the run " + run.identity + " is neither new nor there (a database fault)",
                                 true);
            return {as_int(there[0][0]), false, as_text(there[0][1])};
        }
        const int64_t id = as_int(got[0][0]);
        s.query("INSERT INTO run_logs (run_id, protocol, screen) VALUES (?, ?, ?)",
                {Value::integer(id), Value::blob(run.protocol_log), Value::blob(run.screen_log)});

        std::vector<Value> phases, measurements, errors;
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
                for (Value v :
                     {Value::integer(id), Value::integer(at), Value::integer(static_cast<int64_t>(m)),
                      Value::text(x.name), Value::real(x.value), Value::text(x.units), Value::maybe(x.min),
                      Value::maybe(x.max), Value::maybe(within), Value::text(x.not_measured)})
                    measurements.push_back(std::move(v));
            }
            for (size_t e = 0; e < ph.errors.size(); ++e) {
                const record::LogLine& l = ph.errors[e];
                for (Value v :
                     {Value::integer(id), Value::integer(at), Value::integer(static_cast<int64_t>(e)),
                      Value::text(l.text), Value::text(l.where.log), Value::integer(l.where.line)})
                    errors.push_back(std::move(v));
            }
        }
        insert_rows(s, "INSERT INTO phases (run_id, position, name, outcome, reason)", 5, phases);
        insert_rows(s,
                    "INSERT INTO measurements (run_id, phase, position, name, value, units, min, max, "
                    "within_limits, not_measured)",
                    10, measurements);
        insert_rows(s, "INSERT INTO error_lines (run_id, phase, position, text, log, line)", 6, errors);

        // The tallies: per board, and per board and station.
        std::map<std::string, DayDelta> days[2];
        days[0][day].runs = 1;
        days[1][day].runs = 1;
        if (!r.dut_id.empty()) {
            for (int scope = 0; scope < 2; ++scope) {
                const std::string station = scope ? run.station : "";
                UnitState now{r.start_time, day, outcome, r.start_time, outcome, 1};
                const std::vector<Value> key = {Value::integer(scope), Value::text(r.dut_id),
                                                Value::text(station)};
                std::vector<Value> insert = key;
                for (Value v : {Value::text(now.first_start), Value::text(now.first_day),
                                Value::text(now.first_outcome), Value::text(now.last_start),
                                Value::text(now.last_outcome)})
                    insert.push_back(std::move(v));
                if (!s.query(
                          "INSERT INTO units (scope, serial, station, first_start, first_day, first_outcome, "
                          "last_start, last_outcome, runs) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1) "
                          "ON CONFLICT (scope, serial, station) DO NOTHING RETURNING runs",
                          insert)
                         .empty()) {
                    count_unit(days[scope], now, +1);
                    continue;
                }
                const std::vector<Row> old_rows = s.query(
                    std::string(
                        "SELECT first_start, first_day, first_outcome, last_start, last_outcome, runs "
                        "FROM units WHERE scope = ? AND serial = ? AND station = ?") +
                        (s.postgres() ? " FOR UPDATE" : ""),
                    key);
                const Row& o = old_rows.at(0);
                const UnitState old{as_text(o[0]), as_text(o[1]), as_text(o[2]),
                                    as_text(o[3]), as_text(o[4]), as_int(o[5])};
                // Later in (start time, id) order than every run there, unless
                // it started earlier: ties go to the older run.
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
                std::vector<Value> update;
                for (Value v : {Value::text(next.first_start), Value::text(next.first_day),
                                Value::text(next.first_outcome), Value::text(next.last_start),
                                Value::text(next.last_outcome), Value::integer(next.runs)})
                    update.push_back(std::move(v));
                update.insert(update.end(), key.begin(), key.end());
                s.query(
                    "UPDATE units SET first_start = ?, first_day = ?, first_outcome = ?, last_start = ?, "
                    "last_outcome = ?, runs = ? WHERE scope = ? AND serial = ? AND station = ?",
                    update);
                count_unit(days[scope], old, -1);
                count_unit(days[scope], next, +1);
            }
        }
        const auto shard = static_cast<int64_t>(std::hash<std::string>{}(run.identity) % kShards);
        for (int scope = 0; scope < 2; ++scope) {
            for (const auto& [d, delta] : days[scope]) {
                if (delta.zero()) continue;
                s.query(
                    "INSERT INTO yield_days (scope, station, day, shard, runs, units, first_pass, final_pass, "
                    "retests) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (scope, station, day, shard) DO "
                    "UPDATE SET runs = yield_days.runs + excluded.runs, units = yield_days.units + "
                    "excluded.units, first_pass = yield_days.first_pass + excluded.first_pass, final_pass = "
                    "yield_days.final_pass + excluded.final_pass, retests = yield_days.retests + "
                    "excluded.retests",
                    {Value::integer(scope), Value::text(scope ? run.station : ""), Value::text(d),
                     Value::integer(shard), Value::integer(delta.runs), Value::integer(delta.units),
                     Value::integer(delta.first_pass), Value::integer(delta.final_pass),
                     Value::integer(delta.retests)});
            }
        }
        return {id, true, outcome};
    }

    Database db_;
    SessionPool pool_;
    std::mutex writer_m_;
    std::unique_ptr<Session> writer_;
};

}  // namespace

std::unique_ptr<Store> make_sql_store(Database db, int up_to) {
    auto store = std::make_unique<SqlStore>(std::move(db));
    store->migrate_to(up_to);
    return store;
}

std::unique_ptr<Store> open_store(const std::string& db) {
    if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0)
        return make_sql_store(postgres_database(db));
    return make_sql_store(sqlite_database(db));
}

}  // namespace shopfloor
