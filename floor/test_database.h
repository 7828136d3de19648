// A database for a test of the floor, of either kind: a SQLite file in a
// fresh folder, or a database of its own on the PostgreSQL server the
// environment names (libpq's PGHOST, ..., as pg_virtualenv sets them),
// dropped with the folder at the end.
#ifndef FLOOR_TEST_DATABASE_H
#define FLOOR_TEST_DATABASE_H

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <pqxx/pqxx>

namespace floortest {

enum class Backend { sqlite, postgres };

// A file's bytes ("" when it cannot be read), and a file written with them.
inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A name no other test of any process running now takes.
inline std::string unique_name() {
    static std::atomic<int> n{0};
    return std::to_string(getpid()) + "_" + std::to_string(++n);
}

// Whether a PostgreSQL server is named: its tests skip without one (the
// ctest entries run them under pg_virtualenv).
inline bool postgres_in_environment() {
    return std::getenv("PGHOST") || std::getenv("PGDATABASE");
}

class TestDatabase {
public:
    // `prefix` names the folder and the PostgreSQL database ("floor_e2e").
    TestDatabase(Backend backend, const std::string& prefix)
        : dir_(std::filesystem::temp_directory_path() / (prefix + "-" + unique_name())) {
        std::filesystem::create_directories(dir_);
        if (backend == Backend::sqlite) {
            url_ = (dir_ / "floor.db").string();
        } else {
            postgres_name_ = prefix + "_" + unique_name();
            pqxx::connection admin("");
            pqxx::nontransaction(admin).exec("CREATE DATABASE " + postgres_name_);
            url_ = "postgresql:///" + postgres_name_;
        }
    }
    ~TestDatabase() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        if (postgres_name_.empty()) return;
        try {
            pqxx::connection admin("");
            pqxx::nontransaction(admin).exec("DROP DATABASE IF EXISTS " + postgres_name_ + " WITH (FORCE)");
        } catch (const std::exception&) {
            // the throwaway cluster goes with it
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& url() const { return url_; }            // for open_store and --db
    const std::filesystem::path& dir() const { return dir_; }  // the test's own folder

private:
    std::filesystem::path dir_;
    std::string url_, postgres_name_;
};

}  // namespace floortest

#endif
