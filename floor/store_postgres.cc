// The store on a PostgreSQL server (libpqxx), for a floor of many
// stations: a postgresql:// URL, a small pool of connections, each change
// in a READ COMMITTED transaction whose rows are locked in one order
// (the run, its board's tallies, its days' tallies) so that concurrent
// changes wait for each other and never deadlock.
#include <pqxx/pqxx>

#include <atomic>
#include <cstdio>
#include <regex>
#include <unordered_map>

#include "floor/store_sql.h"

namespace pqxx {

// A bound value as libpq's text form: bytes as bytea's hex form, so that
// any byte (NUL too) goes through.
template <>
struct string_traits<shopfloor::Value> {
    static constexpr const char* name() noexcept { return "shopfloor::Value"; }
    static constexpr bool has_null() noexcept { return true; }
    // The null kind is told here and bound as SQL NULL, so the default case of to_string matters
    // for text.
    static bool is_null(const shopfloor::Value& v) { return v.kind == shopfloor::Value::Kind::null; }
    static shopfloor::Value null() { return {}; }
    static void from_string(const char text[], shopfloor::Value& v) { v = shopfloor::Value::text(text); }
    static std::string to_string(const shopfloor::Value& v) {
        switch (v.kind) {
            case shopfloor::Value::Kind::integer:
                return std::to_string(v.i);
            case shopfloor::Value::Kind::real: {
                char text[32];
                // 17 significant digits bring any finite double back bit for bit. The longest such
                // text, like -1.7976931348623157e+308, has 24 characters and fits the buffer.
                std::snprintf(text, sizeof text, "%.17g", v.d);
                return text;
            }
            case shopfloor::Value::Kind::blob: {
                static const char digits[] = "0123456789abcdef";
                std::string hex = "\\x";
                hex.reserve(2 + 2 * v.s.size());
                // The bytes are read as unsigned so that c >> 4 stays within 0..15: the two bytes
                // 41 FF become \x41ff.
                for (unsigned char c : v.s) {
                    hex += digits[c >> 4];
                    hex += digits[c & 15];
                }
                return hex;
            }
            default:
                return v.s;
        }
    }
};

}  // namespace pqxx

namespace shopfloor {

namespace {

constexpr unsigned kByteaOid = 17;
// The key of the advisory lock that makes migrations one at a time.
constexpr long long kMigrationLock = 0x6b7472363230;  // "ktr620"

// The URL without its password, for messages.
std::string shown(const std::string& url) {
    return std::regex_replace(url, std::regex("(://[^:/@]*):[^@/]*@"), "$1:***@");
}

// `?` placeholders as $1, $2, ... (the SQL here holds no other '?').
std::string numbered(const std::string& sql) {
    // "(CAST(? AS BIGINT), ?, ?)" becomes "(CAST($1 AS BIGINT), $2, $3)": values are bound by
    // position, in the order of the marks.
    std::string out;
    int n = 0;
    for (char c : sql) {
        if (c == '?')
            out += "$" + std::to_string(++n);
        else
            out += c;
    }
    return out;
}

// One connection with at most one open transaction. A begin_ method must come before query, script
// or commit, which use txn_ unchecked. Failures leave as StoreError, whose flags tell the caller
// whether trying again can help.
class PostgresSession : public Session {
public:
    PostgresSession(const std::string& url, const std::string& name) : name_(name) {
        try {
            conn_ = std::make_unique<pqxx::connection>(url);
        } catch (const std::exception& e) {
            throw StoreError("the floor's database " + name_ + " cannot be reached (" + trimmed(e.what()) +
                                 "): check that the PostgreSQL server runs and the URL's host, port, user, "
                                 "password and database; then try again",
                             true);
        }
    }

    ~PostgresSession() override {
        // The transaction refers to the connection, so it must end first.
        txn_.reset();
        conn_.reset();
    }

    bool postgres() const override { return true; }
    void begin_write() override { begin(); }
    void begin_read() override { begin(); }
    void commit() override {
        // If the commit throws, txn_ stays set, and the caller's rollback clears it.
        guarded("committing", [&] { txn_->commit(); });
        txn_.reset();
    }
    void rollback() noexcept override {
        // abort can itself throw, on a lost connection for one; out of a noexcept function that
        // would end the program. The transaction is dropped either way.
        try {
            if (txn_) txn_->abort();
        } catch (...) {}
        txn_.reset();
    }
    // The pool closes a session that is not usable, so neither a lost connection nor a transaction
    // left open reaches the next caller.
    bool usable() const override { return usable_ && !txn_; }
    void begin_migration() override {
        begin();
        // The server releases this lock when the transaction ends, by commit or rollback, so
        // nothing unlocks it.
        guarded("waiting for another program's schema change",
                [&] { txn_->exec("SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")"); });
    }

    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params) override {
        std::vector<Row> rows;
        guarded("a statement", [&] {
            // Preparing happens inside guarded too, so that its failure is reported like the
            // statement's own.
            const std::string& statement = prepared(sql);
            const pqxx::result result =
                txn_->exec_prepared(statement, pqxx::prepare::make_dynamic_params(params));
            const auto columns = result.columns();
            rows.reserve(result.size());
            for (const pqxx::row& r : result) {
                Row row(columns);
                for (pqxx::row::size_type c = 0; c < columns; ++c) {
                    const pqxx::field f = r[c];
                    // The cell stays empty, which as_int, as_real and as_text tell apart from a
                    // value.
                    if (f.is_null()) continue;
                    // bytea arrives as escaped text and is decoded to its raw bytes here; other
                    // types keep the server's text form.
                    if (result.column_type(c) == kByteaOid)
                        row[c] = pqxx::binarystring(f).str();
                    else
                        row[c] = std::string(f.c_str(), f.size());
                }
                rows.push_back(std::move(row));
            }
        });
        return rows;
    }

    void script(const std::string& sql) override {
        // A short statement names itself in the error message; a longer one would swamp it.
        guarded(sql.size() < 40 ? sql : "changing the schema", [&] { txn_->exec(sql); });
    }

private:
    void begin() {
        // A connection takes one transaction at a time, so a leftover one is undone first.
        if (txn_) rollback();
        guarded("beginning a transaction", [&] { txn_ = std::make_unique<pqxx::work>(*conn_); });
    }

    const std::string& prepared(const std::string& sql) {
        // Keyed by the SQL as written, with its '?'. Entries are never removed, so the names s1,
        // s2, ... do not repeat on this connection.
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        const std::string statement = "s" + std::to_string(statements_.size() + 1);
        conn_->prepare(statement, numbered(sql));
        return statements_.emplace(sql, statement).first->second;
    }

    static std::string trimmed(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }

    template <typename F>
    void guarded(const std::string& what, F&& f) {
        // Runs f and turns what it throws into a StoreError. Handlers are tried from the top, so
        // the general ones must stay below the particular ones.
        const std::string where = "the floor's database " + name_ + ": " + what + " failed (";
        try {
            f();
        } catch (const pqxx::broken_connection& e) {
            usable_ = false;
            throw StoreError(where + trimmed(e.what()) +
                                 "): the connection to the server was lost; check that the PostgreSQL "
                                 "server runs, then try again",
                             true);
        } catch (const pqxx::in_doubt_error& e) {
            // The server may have committed or not. Repeating is harmless for runs, since their
            // insert skips an identity already there.
            usable_ = false;
            throw StoreError(where + trimmed(e.what()) +
                                 "): the connection was lost while committing; try again (a run that "
                                 "was stored is not stored twice)",
                             true);
        } catch (const pqxx::transaction_rollback& e) {
            // The second true marks that the server gave way: add_runs then tries each run of the
            // batch alone instead of failing them all.
            throw StoreError(
                where + trimmed(e.what()) + "): the server gave way to another change; try again", true,
                true);
        } catch (const pqxx::sql_error& e) {
            const std::string state = e.sqlstate();
            const std::string cls = state.substr(0, 2);
            // The first two characters of SQLSTATE are its class: 53100 gives 53, which may pass,
            // while 23505 gives 23, which will not by itself.
            const bool passing = cls == "08" || cls == "40" || cls == "53" || cls == "57" || cls == "55";
            std::string advice = "; check the server's log";
            // The full state is tested before its class, or a full disk would get the general
            // advice for class 53.
            if (state == "53100")
                advice = ": the server's disk is full; free space there, then try again";
            else if (cls == "53")
                advice = ": the server is short of resources (memory, connections); try again";
            else if (cls == "57" || cls == "08")
                advice = ": the server is shutting down or starting; try again";
            else if (passing)
                advice = ": try again";
            else if (cls == "42")
                advice =
                    ": the database's schema is not this program's; check the URL names the floor's database";
            throw StoreError(where + trimmed(e.what()) + ", SQLSTATE " + state + ")" + advice, passing);
        } catch (const StoreError&) {
            // Already worded for the user; the handler below would wrap it a second time.
            throw;
        } catch (const std::exception& e) {
            throw StoreError(where + trimmed(e.what()) + "); check the server's log", false);
        }
    }

    std::string name_;
    std::unique_ptr<pqxx::connection> conn_;
    std::unique_ptr<pqxx::work> txn_;
    // Prepared statements belong to one server connection, so each session keeps its own.
    std::unordered_map<std::string, std::string> statements_;
    // Never set back to true: a lost connection is replaced by a new session, not revived.
    bool usable_ = true;
};

}  // namespace

Database postgres_database(const std::string& url) {
    Database db;
    db.name = shown(url);
    const std::string name = db.name;
    // Captured by value, as the pool calls this long after url is gone. The full URL serves only
    // to connect; messages get the masked name.
    db.open = [url, name] { return std::make_unique<PostgresSession>(url, name); };
    // With 16 sessions out, the next caller waits in SessionPool::take until one is given back.
    db.max_sessions = 16;
    return db;
}

}  // namespace shopfloor
