// The store over SQL: one implementation of the Store's queries and
// changes for both databases, over a Session (one connection, used by one
// thread at a time) that store_sqlite.cc and store_postgres.cc provide.
// The SQL is written once with `?` placeholders; a session turns them
// into its database's form.  Values are always bound, never spliced in.
#ifndef FLOOR_STORE_SQL_H
#define FLOOR_STORE_SQL_H

#include <compare>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "floor/moments.h"
#include "floor/store.h"

namespace shopfloor {

// A bound value: NULL, an integer, a real, UTF-8 text, or bytes (BLOB,
// bytea).
struct Value {
    enum class Kind { null, integer, real, text, blob } kind = Kind::null;
    int64_t i = 0;
    double d = 0;
    std::string s;

    Value() = default;
    static Value integer(int64_t v);
    static Value real(double v);  // NaN is stored as NULL (SQLite would anyway)
    static Value text(std::string v);
    static Value blob(std::string v);
    template <typename T>
    static Value maybe(const std::optional<T>& v) {
        if (!v) return Value();
        if constexpr (std::is_floating_point_v<T>)
            return real(*v);
        else
            return integer(*v);
    }
};

// A row of a result: each column as its text (numbers as their text,
// bytes as they are), none for NULL.
using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

int64_t as_int(const Cell& c, int64_t otherwise = 0);
double as_real(const Cell& c);              // NaN for NULL
const std::string& as_text(const Cell& c);  // "" for NULL

// One connection.  Statements are prepared once per connection and kept.
class Session {
public:
    virtual ~Session() = default;
    virtual bool postgres() const = 0;
    // A transaction that will change things: SQLite takes the write lock
    // at once (BEGIN IMMEDIATE), so that it never has to give way midway.
    virtual void begin_write() = 0;
    virtual void begin_read() = 0;
    virtual void commit() = 0;
    // Never throws; harmless without a transaction.
    virtual void rollback() noexcept = 0;
    virtual std::vector<Row> query(const std::string& sql, const std::vector<Value>& params = {}) = 0;
    // Statements without parameters, separated by ';' (the migrations).
    virtual void script(const std::string& sql) = 0;
    // Whether the connection is worth keeping after `e` (not after a lost
    // connection).
    virtual bool usable() const = 0;
    // A write transaction for a migration, holding the lock that makes
    // migrations one at a time across processes.  A migration's statements
    // rewrite whole tables: SQLite keeps their undo in a temporary file.
    virtual void begin_migration() = 0;
};

// Inserts rows of `columns` values each (`values` holds them one row
// after the other, moved into the statements) in statements of up to a
// few hundred rows: `head` is the statement up to VALUES ("INSERT INTO t
// (a, b)"), `tail` what follows the rows (" ON CONFLICT ...",
// " RETURNING ..."); returns the rows the statements return.
std::vector<Row> insert_rows(Session& s, const std::string& head, size_t columns, std::vector<Value>&& values,
                             const std::string& tail = "");

// A value of a measurement is counted (tallied, plotted) when it is a
// number: measured, neither NaN nor infinite.
bool counted(const record::Measurement& m);

// A measurement's tally of a day at a station (measurement_days; the
// floor's figures are the stations' merged).
struct MeasurementDayKey {
    std::string name, day, station;
    auto operator<=>(const MeasurementDayKey&) const = default;
};
struct MeasurementDay {
    Moments values;
    // The newest value judged by limits, by (start time, run), and its
    // limits; none when no value was judged.
    std::optional<std::string> judged_start;
    int64_t judged_run = 0;
    std::optional<double> limit_min, limit_max;

    void add(double value, const std::string& start_time, int64_t run, bool judged, std::optional<double> min,
             std::optional<double> max);
    // Whether `o`'s judged value is newer than this one's.
    bool judged_older_than(const MeasurementDay& o) const;
    void merge(const MeasurementDay& o);
};
// Adds the days' sums to their rows (rows it lacks are made): Chan's
// formula merges them in the database, row by row, in the order of the
// keys (the order every change locks them in).
void add_measurement_days(Session& s, const std::map<MeasurementDayKey, MeasurementDay>& days);

// Idle sessions kept for the next caller; a session that failed with its
// connection is dropped.  At most `max_open` sessions at once (callers
// wait for one).
class SessionPool {
public:
    using Opener = std::function<std::unique_ptr<Session>()>;
    SessionPool(Opener open, size_t max_open) : open_(std::move(open)), max_open_(max_open) {}

    class Lease {
    public:
        Lease(SessionPool& pool, std::unique_ptr<Session> s) : pool_(&pool), s_(std::move(s)) {}
        Lease(Lease&& o) noexcept : pool_(o.pool_), s_(std::move(o.s_)) {}
        ~Lease() { pool_->give_back(std::move(s_)); }
        Session* operator->() { return s_.get(); }
        Session& operator*() { return *s_; }

    private:
        SessionPool* pool_;
        std::unique_ptr<Session> s_;
    };
    Lease take();

private:
    void give_back(std::unique_ptr<Session> s);
    Opener open_;
    size_t max_open_;
    std::mutex m_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Session>> idle_;
    size_t open_count_ = 0;
};

// How a database's failures become StoreErrors: the session's own
// exceptions are turned into StoreError by each implementation; this
// describes the database in messages (a URL without its password).
struct Database {
    std::string name;  // for messages
    SessionPool::Opener open;
    size_t max_sessions = 8;
    // A separate, single writer (SQLite: writes are one at a time anyway,
    // a mutex is cheaper than the database's busy wait); none: writes take
    // a session of the pool.
    bool single_writer = false;
    // Every this many runs a store adds, it moves the queue of measurement
    // values into the points' index (store_sql.cc, fold_points); the tests
    // make it small.
    int64_t fold_points_every = 1024;
    // A transaction that adds at least this many runs writes their values
    // into the points' index itself, without the queue; the tests make it
    // small.
    int64_t points_at_once_from = 64;
};

// The store over `db`: opens a first session, applies the migrations it
// lacks (up to `up_to`, all by default), and answers from then on.  A
// store opened at an older version than the latest (the migrations'
// tests) adds runs as that version did: the tallies it lacks are left to
// the migrations that bring them.
std::unique_ptr<Store> make_sql_store(Database db, int up_to = -1);

// The migrations, in order (migrations.cc): the schema's versions.
struct Migration {
    int version;
    const char* sql;       // for both databases
    const char* sqlite;    // for SQLite only where the dialects differ (nullptr: `sql`)
    const char* postgres;  // for PostgreSQL only where they differ (nullptr: `sql`)
    // What SQL cannot do alone, run after it in the same transaction.
    void (*bring_up)(Session& s) = nullptr;
};
const std::vector<Migration>& migrations();
int latest_schema_version();

// Brings the database up to `up_to` (inside one write transaction per
// migration, under the migration lock); returns the version it was at.
int migrate(Session& s, int up_to);

// Makers for each database (store_sqlite.cc, store_postgres.cc).
Database sqlite_database(const std::string& path);
Database postgres_database(const std::string& url);

}  // namespace shopfloor

#endif
