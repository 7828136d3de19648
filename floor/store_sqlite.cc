// The store in an SQLite file: the embedded default, nothing to install or
// start.  WAL mode (readers never wait for the writer), a busy timeout for
// another process's writes (an import while the server runs), and
// synchronous=NORMAL: in WAL mode a committed transaction survives the
// program's crash (kill -9); only a power loss may take the last ones back,
// never leaving a half run.  The WAL is copied back into the database
// (checkpointed) by a thread of its own, not by the commit that finds it
// long, so that no writer waits for it.
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "floor/store_sql.h"

namespace shopfloor {

namespace {

constexpr int kBusyTimeoutMs = 10000;
// The page cache of a connection that writes (SQLite's default: 2 MB).
constexpr int kWriterCacheKiB = 64 * 1024;

// The WAL's length (pages) at which a commit wakes the checkpointer (as
// SQLite's own automatic checkpoint), and at which the committing
// connection checkpoints itself, should the checkpointer fall behind.
constexpr int kCheckpointPages = 1000;
constexpr int kCheckpointItselfPages = 16 * kCheckpointPages;

// Checkpoints the database's WAL on a thread and a connection of its own
// whenever a commit of one of the store's connections asks for it; a
// checkpoint copies only what no reader still needs (PASSIVE) and waits for
// no writer, so that commits go on meanwhile.
class Checkpointer {
public:
    explicit Checkpointer(std::string path) : path_(std::move(path)) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(m_);
            ending_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
        if (db_) sqlite3_close_v2(db_);
    }

    // sqlite3_wal_hook's callback: after a commit, with the WAL's pages.
    static int committed(void* self, sqlite3* db, const char*, int pages) {
        if (pages >= kCheckpointItselfPages)
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        else if (pages >= kCheckpointPages)
            static_cast<Checkpointer*>(self)->wanted();
        return SQLITE_OK;
    }

private:
    void wanted() {
        std::lock_guard lock(m_);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        asked_ = true;
        wake_.notify_one();
    }
    void run() {
        std::unique_lock lock(m_);
        for (;;) {
            wake_.wait(lock, [&] { return asked_ || ending_; });
            if (ending_) return;
            asked_ = false;
            lock.unlock();
            // A failure (busy, a full disk) is left to the next commit's ask,
            // or to the committing connection past kCheckpointItselfPages.
            if (!db_ && sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                        nullptr) != SQLITE_OK) {
                sqlite3_close_v2(db_);
                db_ = nullptr;
            }
            if (db_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
    }

    std::string path_;
    sqlite3* db_ = nullptr;  // the checkpointer's own connection, on its thread
    std::mutex m_;
    std::condition_variable wake_;
    bool asked_ = false, ending_ = false;
    std::thread thread_;
};

class SqliteSession : public Session {
public:
    SqliteSession(const std::string& path, std::shared_ptr<Checkpointer> checkpointer)
        : path_(path), checkpointer_(std::move(checkpointer)) {
        const int rc = sqlite3_open_v2(
            path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw StoreError("the floor's database " + path + " cannot be opened (" + why +
                                 "): check that its folder exists and may be written to",
                             false);
        }
        try {
            sqlite3_extended_result_codes(db_, 1);
            sqlite3_busy_timeout(db_, kBusyTimeoutMs);
            // A new database's pages are 16 KB (SQLite's default is 4 KB):
            // a run's files, some 2.4 KB framed, fit six to a page, not one,
            // and every index is shallower.  A database that has pages
            // keeps their size.
            script("PRAGMA page_size = 16384");
            // Turning WAL on takes the file for itself a moment, and a busy
            // file fails it at once, without the busy wait: it waits here.
            for (int waited_ms = 0;; waited_ms += 10) {
                const int rc = sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
                if (rc == SQLITE_OK) break;
                if (((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) ||
                    waited_ms >= kBusyTimeoutMs)
                    fail(rc, "turning on WAL mode");
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            script("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
            sqlite3_wal_hook(db_, &Checkpointer::committed, checkpointer_.get());
        } catch (...) {
            sqlite3_close_v2(db_);
            throw;
        }
    }

    ~SqliteSession() override {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close_v2(db_);
    }

    bool postgres() const override { return false; }
    void begin_write() override { begin_immediate(true); }
    // BEGIN IMMEDIATE holds the file's write lock: one migration at a time.
    void begin_migration() override { begin_immediate(false); }
    void begin_read() override { script("BEGIN"); }
    void commit() override { script("COMMIT"); }
    void rollback() noexcept override {
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool usable() const override { return true; }

    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params) override {
        sqlite3_stmt* stmt = prepared(sql);
        struct Reset {
            sqlite3_stmt* s;
            ~Reset() {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{stmt};
        for (size_t i = 0; i < params.size(); ++i) {
            const Value& v = params[i];
            const int at = static_cast<int>(i + 1);
            int rc = SQLITE_OK;
            switch (v.kind) {
                case Value::Kind::null:
                    rc = sqlite3_bind_null(stmt, at);
                    break;
                case Value::Kind::integer:
                    rc = sqlite3_bind_int64(stmt, at, v.i);
                    break;
                case Value::Kind::real:
                    rc = sqlite3_bind_double(stmt, at, v.d);
                    break;
                case Value::Kind::text:
                    rc = sqlite3_bind_text64(stmt, at, v.s.data(), v.s.size(), SQLITE_STATIC, SQLITE_UTF8);
                    break;
                case Value::Kind::blob:
                    rc = sqlite3_bind_blob64(stmt, at, v.s.data(), v.s.size(), SQLITE_STATIC);
                    break;
            }
            if (rc != SQLITE_OK) fail(rc, "binding a value");
        }
        std::vector<Row> rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail(rc, "a statement");
            const int n = sqlite3_column_count(stmt);
            Row row(n);
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                    case SQLITE_NULL:
                        break;
                    case SQLITE_INTEGER:
                        row[c] = std::to_string(sqlite3_column_int64(stmt, c));
                        break;
                    case SQLITE_FLOAT: {
                        char text[32];
                        std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(stmt, c));
                        row[c] = text;
                        break;
                    }
                    default: {
                        const void* bytes = sqlite3_column_blob(stmt, c);
                        const int size = sqlite3_column_bytes(stmt, c);
                        row[c] = size ? std::string(static_cast<const char*>(bytes), size) : std::string();
                    }
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void script(const std::string& sql) override {
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) fail(rc, sql.size() < 60 ? sql : "changing the schema");
    }

private:
    // A connection that writes keeps the pages of a batch (a few MB) in its
    // cache, so that none is written to the WAL before the commit and then
    // again.  Its statements' undo is kept in memory for a batch (a
    // multi-row INSERT's, the points' move: in a temporary file, a write a
    // page), not for a migration, whose statements rewrite whole tables (in
    // memory, migration 4 held all of the runs' rows: 278 MB at 20,000
    // runs): SQLite decides where as the transaction begins.  Readers keep
    // SQLite's defaults.
    void begin_immediate(bool undo_in_memory) {
        if (!writing_) {
            script("PRAGMA cache_size = -" + std::to_string(kWriterCacheKiB));
            writing_ = true;
        }
        if (undo_in_memory != undo_in_memory_) {
            script(undo_in_memory ? "PRAGMA temp_store = MEMORY" : "PRAGMA temp_store = DEFAULT");
            undo_in_memory_ = undo_in_memory;
        }
        script("BEGIN IMMEDIATE");
    }

    sqlite3_stmt* prepared(const std::string& sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) fail(rc, "preparing a statement");
        statements_.emplace(sql, stmt);
        return stmt;
    }

    [[noreturn]] void fail(int rc, const std::string& what) {
        const int primary = rc & 0xff;
        const int os_error = sqlite3_system_errno(db_);
        const bool full =
            primary == SQLITE_FULL ||
            (primary == SQLITE_IOERR && (os_error == ENOSPC || os_error == EFBIG || os_error == EDQUOT));
        // A write the disk refused (EFBIG past a file size limit, EIO): the
        // run is no worse for it, and trying again once the disk is seen
        // to may succeed.
        const bool io = primary == SQLITE_IOERR && !full;
        const bool busy = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
        const bool memory = primary == SQLITE_NOMEM || rc == SQLITE_IOERR_NOMEM;
        std::string message =
            "the floor's database " + path_ + ": " + what + " failed (" + sqlite3_errmsg(db_);
        if (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN)
            message += ", code " + std::to_string(rc) +
                       (os_error ? std::string(": ") + std::strerror(os_error) : "");
        message += ")";
        if (full)
            message += ": its disk is full; free space there, then try again";
        else if (io)
            message += ": its disk is full or failing; free space there and check the disk, then try again";
        else if (busy)
            message += ": another program held it locked for longer than " +
                       std::to_string(kBusyTimeoutMs / 1000) + " s; try again";
        else if (memory)
            message += ": out of memory; try again";
        else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
            message += ": the file is damaged or no SQLite database; check it with sqlite3 " + path_ +
                       " 'PRAGMA integrity_check' and restore it from a backup";
        else if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_CANTOPEN)
            message += ": check that the file and its folder may be written to";
        else
            message += ": check the file and its disk";
        throw StoreError(message, full || io || busy || memory);
    }

    std::string path_;
    std::shared_ptr<Checkpointer> checkpointer_;  // outlives the connection
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    bool writing_ = false;         // the writer's cache set
    bool undo_in_memory_ = false;  // temp_store = MEMORY
};

}  // namespace

Database sqlite_database(const std::string& path) {
    Database db;
    db.name = path;
    auto checkpointer = std::make_shared<Checkpointer>(path);
    db.open = [path, checkpointer] { return std::make_unique<SqliteSession>(path, checkpointer); };
    db.max_sessions = 16;
    db.single_writer = true;
    return db;
}

}  // namespace shopfloor
