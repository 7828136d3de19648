// The built ktr620floor serving a real database as a floor would run it
// (SQLite: a file in a fresh folder; PostgreSQL: the server the libpq
// environment names, under pg_virtualenv, else that half is skipped):
// started on a free port of the loopback interface, uploaded to by
// stations over HTTP, killed with SIGKILL in the middle of their uploads
// and started again.  What was answered is kept; what was not is whole or
// absent; a run delivered twice counts once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <pqxx/pqxx>
#include <set>
#include <thread>

#include "delivery/upload.h"
#include "floor/store.h"
#include "floor/store_sql.h"
#include "floor/test_database.h"
#include "floor/test_logs.h"
#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

using floortest::Backend;
using floortest::read_bytes;
using floortest::unique_name;
using floortest::write_bytes;

constexpr const char* kTokens =
    "[stations]\npc07 = \"e2e-token-pc07\"\npc08 = \"e2e-token-pc08\"\nbench = \"e2e-token-bench\"\n";

std::string facts_of(const std::string& station) {
    delivery::StationFacts f;
    f.station = station;
    f.process_start = "2026-12-01T08:00:00";
    f.process_end = "2026-12-01T08:00:42";
    f.duration_s = 42;
    f.utility_sha256 = std::string(64, '0');
    f.exit_code = 0;
    return delivery::to_json(f).dump();
}

// The form a station sends, made by the HTTP library's own client.
httplib::MultipartFormDataItems form_of(const floortest::Logs& logs, const std::string& station = "pc07") {
    return {{delivery::kProtocolField, logs.protocol, "protoc1.log", "application/octet-stream"},
            {delivery::kScreenField, logs.screen, "screen1.log", "application/octet-stream"},
            {delivery::kStationField, facts_of(station), delivery::kStationFileName, "application/json"}};
}

// ktr620floor serve, started and ended as the floor's service manager
// would: its first line says where it listens.
class Floor {
public:
    // `file_size_limit`: bytes a file of the server's may grow to (a disk
    // that fills up), or -1.
    Floor(const std::string& db, const fs::path& dir, std::vector<std::string> extra = {},
          long long file_size_limit = -1) {
        const fs::path tokens = dir / "tokens.toml";
        if (!fs::exists(tokens)) write_bytes(tokens, kTokens);
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> args = {std::string(kBuildDir) + "/ktr620floor",
                                         "serve",
                                         "--db",
                                         db,
                                         "--listen",
                                         "127.0.0.1:0",
                                         "--tokens",
                                         tokens.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const std::string errors = (dir / "server-errors.txt").string();
        pid_ = fork();
        if (pid_ == 0) {
            if (file_size_limit >= 0) {
                signal(SIGXFSZ, SIG_IGN);  // a write past it fails, as on a full disk
                const rlimit limit{static_cast<rlim_t>(file_size_limit),
                                   static_cast<rlim_t>(file_size_limit)};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            dup2(out[1], 1);
            const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (err >= 0) dup2(err, 2);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        first_line_ = read_line(std::chrono::seconds(30));
        const std::string marker = "http://127.0.0.1:";
        const size_t at = first_line_.find(marker);
        if (at != std::string::npos) port_ = std::atoi(first_line_.c_str() + at + marker.size());
    }
    ~Floor() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    int port() const { return port_; }
    const std::string& first_line() const { return first_line_; }

    // A line of standard output, "" when none came in time.
    std::string read_line(Clock::duration within) {
        const auto until = Clock::now() + within;
        std::string line;
        char c;
        while (Clock::now() < until) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            if (read(out_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }

    // Sends `signal` and waits for the end; the exit code, 128 + signal.
    int end(int signal) {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port_);
        c.set_connection_timeout(10, 0);
        c.set_read_timeout(30, 0);
        c.set_write_timeout(30, 0);
        return c;
    }
    httplib::Result upload(const floortest::Logs& logs, const std::string& station = "pc07",
                           const std::string& token = "e2e-token-pc07") const {
        return client().Post(delivery::kRunsPath, httplib::Headers{{"Authorization", "Bearer " + token}},
                             form_of(logs, station));
    }
    httplib::Result get(const std::string& path) const { return client().Get(path); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string first_line_;
};

class FloorE2E : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::postgres && !floortest::postgres_in_environment())
            GTEST_SKIP() << "no PostgreSQL server in the environment: run under pg_virtualenv";
        database_.emplace(GetParam(), "floor_e2e");
        dir_ = database_->dir();
        db_ = database_->url();
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << "server's errors: " << read_bytes(dir_ / "server-errors.txt") << "\n";
        database_.reset();
    }

    std::unique_ptr<Floor> start(std::vector<std::string> extra = {}, long long file_size_limit = -1) {
        auto f = std::make_unique<Floor>(db_, dir_, std::move(extra), file_size_limit);
        EXPECT_GT(f->port(), 0) << "first line: " << f->first_line();
        return f;
    }

    // Every run the database holds, read by the store's own code with no
    // server running: each must be whole (its record and both logs).
    std::map<std::string, int64_t> stored_serials(const std::map<std::string, floortest::Logs>& expected) {
        auto store = shopfloor::open_store(db_);
        std::map<std::string, int64_t> out;
        for (int offset = 0;; offset += 1000) {
            shopfloor::RunFilter f;
            f.limit = 1000;
            f.offset = offset;
            const auto rows = store->runs(f);
            for (const shopfloor::RunRow& r : rows) {
                EXPECT_TRUE(out.emplace(r.serial, r.id).second) << "two runs of " << r.serial;
                const auto it = expected.find(r.serial);
                if (it == expected.end()) {
                    ADD_FAILURE() << "a run never sent: " << r.serial;
                    continue;
                }
                const auto record = store->run(r.id);
                EXPECT_TRUE(record && (*record)["phases"].size() == record::phase_names().size())
                    << "half a run: " << r.serial;
                EXPECT_EQ(store->log(r.id, shopfloor::Log::protocol), it->second.protocol) << r.serial;
                EXPECT_EQ(store->log(r.id, shopfloor::Log::screen), it->second.screen) << r.serial;
            }
            if (rows.size() < 1000) break;
        }
        return out;
    }

    std::optional<floortest::TestDatabase> database_;
    fs::path dir_;
    std::string db_;
};

std::string serial_text(long serial) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%05ld", serial);
    return buf;
}

// The utility's own healthy run on the simulated board, made once.
const floortest::Logs& real_run() {
    static const floortest::Logs logs = [] {
        RunSetup s;
        s.board = texts::testBoard({});
        s.files["check1.cfg"] = texts::kAllOn;
        s.keys = texts::kCableKeys;
        s.keysAfter = texts::kFirstCablePrompt;
        const RunResult run = runUtility(s);
        floortest::Logs l{read_bytes(fs::path(run.dir) / "protoc1.log"),
                          read_bytes(fs::path(run.dir) / "screen1.log")};
        fs::remove_all(run.dir);
        return l;
    }();
    return logs;
}

TEST_P(FloorE2E, ARealRunDeliveredTwiceIsStoredOnceAndAnsweredByteForByte) {
    const floortest::Logs& run = real_run();
    ASSERT_FALSE(run.protocol.empty());
    auto floor = start();
    EXPECT_NE(floor->first_line().find("ktr620floor: listening on http://127.0.0.1:"), std::string::npos)
        << floor->first_line();
    auto health = floor->get("/api/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);

    auto first = floor->upload(run);
    ASSERT_TRUE(first) << httplib::to_string(first.error());
    ASSERT_EQ(first->status, 201) << first->body;
    const json added = json::parse(first->body);
    EXPECT_EQ(added["outcome"], "PASS");
    auto again = floor->upload(run);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(json::parse(again->body), added);

    const std::string url = added["url"];
    auto record = floor->get(url);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->status, 200) << record->body;
    const json r = json::parse(record->body);
    EXPECT_EQ(r["station"], "pc07");
    EXPECT_EQ(r["board_number"], 1);
    EXPECT_EQ(r["phases"].size(), record::phase_names().size());
    EXPECT_EQ(floor->get(url + "/protocol")->body, run.protocol);
    EXPECT_EQ(floor->get(url + "/screen")->body, run.screen);
    const std::string serial = r["dut_id"];
    auto unit = floor->get("/api/units/" + serial);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->status, 200) << unit->body;
    EXPECT_EQ(json::parse(unit->body)["runs"].size(), 1u);
    auto list = floor->get("/api/runs");
    EXPECT_EQ(json::parse(list->body)["runs"].size(), 1u);
    EXPECT_EQ(list->get_header_value("X-Content-Type-Options"), "nosniff");

    // Refused: changes nothing.
    floortest::Logs garbage{std::string(5000, '\x01'), ""};
    auto bad = floor->upload(garbage);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400) << bad->body;
    EXPECT_EQ(floor->upload(run, "pc07", "wrong")->status, 401);
    EXPECT_EQ(floor->upload(run, "pc07", "e2e-token-pc08")->status, 403);

    // A serial that holds markup, quotes and SQL: bound as text, answered
    // as JSON text; the database unharmed.
    const std::string odd = "<script>alert('x')</script>\"; DROP TABLE runs; --";
    std::string encoded;
    for (const unsigned char c : odd) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        encoded += hex;
    }
    auto none = floor->get("/api/units/" + encoded);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 404);
    EXPECT_NE(json::parse(none->body)["error"].get<std::string>().find(odd), std::string::npos);
    auto empty = floor->get("/api/runs?serial=" + encoded);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(json::parse(empty->body)["runs"].size(), 0u);

    // SIGTERM: a clean stop that says so.
    EXPECT_EQ(floor->end(SIGTERM), 0);
    auto store = shopfloor::open_store(db_);
    shopfloor::RunFilter all;
    EXPECT_EQ(store->runs(all).size(), 1u);
}

// ktr620floor import on a station's archive and a folder of old logs, as
// a user runs it; then the same run uploaded: the same identity, one run.
TEST_P(FloorE2E, ImportThenUploadOfTheSameRunCountsOnce) {
    const floortest::Logs& run = real_run();
    const fs::path archive = dir_ / "archive";
    write_bytes(archive / "pc07" / "protoc1.log", run.protocol);
    write_bytes(archive / "pc07" / "screen1.log", run.screen);
    write_bytes(archive / "old" / "protoc2.log", "not a log at all\n");
    const auto import = [&] {
        const std::string command = "timeout -s KILL 120 " + std::string(kBuildDir) +
                                    "/ktr620floor import --db '" + db_ + "' --station pc07 '" +
                                    archive.string() + "' 2>'" + (dir_ / "import-errors.txt").string() + "'";
        std::string out;
        FILE* p = popen(command.c_str(), "r");
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        const int status = pclose(p);
        return std::pair{WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    };
    const auto [code, out] = import();
    EXPECT_EQ(code, 1) << out;  // a file that is no run
    EXPECT_EQ(out, "ktr620floor: 2 runs found: 1 added, 0 already there, 1 no run\n");
    EXPECT_NE(read_bytes(dir_ / "import-errors.txt").find("protoc2.log"), std::string::npos)
        << read_bytes(dir_ / "import-errors.txt");
    const auto [again_code, again_out] = import();
    EXPECT_EQ(again_out, "ktr620floor: 2 runs found: 0 added, 1 already there, 1 no run\n");

    auto floor = start();
    auto r = floor->upload(run);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(json::parse(floor->get("/api/runs")->body)["runs"].size(), 1u);
}

// The database's disk full (SQLite: a file size limit on the server):
// the station is told 503, to try again later, with the reason; what was
// answered before stays, and the run refused arrives once there is room.
TEST_P(FloorE2E, ADiskFullIsAPassing503AndTheRunArrivesLater) {
    if (GetParam() != Backend::sqlite) GTEST_SKIP() << "the file size limit is the SQLite file's";
    start()->end(SIGTERM);  // the schema, before the disk fills
    const long long room = static_cast<long long>(fs::file_size(db_)) + 192 * 1024;
    auto floor = start({}, room);
    std::vector<floortest::Logs> answered;
    std::optional<floortest::Logs> refused;
    for (long serial = 40000; serial < 41000 && !refused; ++serial) {
        floortest::Logs logs = floortest::short_run(serial, serial);
        logs.screen += std::string(8000, '\n');  // a long screen log: the disk fills sooner
        auto r = floor->upload(logs);
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        if (r->status == 201) {
            answered.push_back(logs);
            continue;
        }
        EXPECT_EQ(r->status, 503) << r->body;
        EXPECT_EQ(r->get_header_value("Retry-After"), "30");
        const std::string error = json::parse(r->body)["error"];
        EXPECT_NE(error.find("disk is full"), std::string::npos) << error;
        EXPECT_NE(error.find("try again later"), std::string::npos) << error;
        refused = logs;
    }
    ASSERT_TRUE(refused) << "the disk never filled";
    EXPECT_GT(answered.size(), 0u);
    floor->end(SIGKILL);

    floor = start();  // room again
    for (const floortest::Logs& logs : answered) EXPECT_EQ(floor->upload(logs)->status, 200);
    auto r = floor->upload(*refused);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 201) << r->body;
}

// Databases of schema 3 with many runs, brought up to the latest by the
// built program as a floor's upgrade does: the migration rewrites the
// runs' rows (their records move to run_files), and holds no copy of what
// it rewrites in memory: twice the runs, and its peak grows by far less
// than the records added (whatever the build adds to every run of it).
TEST_P(FloorE2E, AnOlderDatabaseIsBroughtUpInMemoryThatDoesNotGrowWithIt) {
    if (GetParam() != Backend::sqlite) GTEST_SKIP() << "the program's own memory is what SQLite keeps";
    constexpr int kRecordBytes = 20000;  // a record of many lines
    const fs::path nothing = dir_ / "nothing";
    fs::create_directories(nothing);
    // The peak memory (KiB) of the migration of `runs` runs.
    const auto peak_kib_migrating = [&](int runs) -> long {
        const std::string db = (dir_ / (std::to_string(runs) + ".db")).string();
        // Made by a process of its own: the program's peak, as the system
        // counts it, includes what the process it was forked from held.
        const pid_t maker = fork();
        if (maker == 0) {
            try {
                shopfloor::make_sql_store(shopfloor::sqlite_database(db), 3);
                std::unique_ptr<shopfloor::Session> s = shopfloor::sqlite_database(db).open();
                s->begin_write();
                s->query(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) INSERT INTO "
                    "runs (identity, serial, start_time, start_day, board_number, station, operator, outcome, "
                    "verdict, end_kind, failing_phase, first_failure, error_count, duration_s, arrived_at, "
                    "record_json) SELECT printf('run%05d', i), printf('%05d', i), '2026-12-01T08:00:00', "
                    "'2026-12-01', 1, 'pc07', '', 'PASS', 'PASS', 'verdict', '', '', 0, 42, "
                    "'2026-12-01T08:01:00Z', printf('{\"lines\":\"%.*c\"}', ?, 'x') FROM n",
                    {shopfloor::Value::integer(runs), shopfloor::Value::integer(kRecordBytes)});
                s->query(
                    "INSERT INTO run_logs (run_id, protocol, screen) SELECT id, 'protocol', 'screen' FROM runs");
                s->commit();
            } catch (const std::exception& e) {
                std::cerr << "making the database of schema 3: " << e.what() << "\n";
                _exit(1);
            }
            _exit(0);
        }
        int made = 0;
        EXPECT_EQ(waitpid(maker, &made, 0), maker);
        EXPECT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0) << made;
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // An ASan build keeps freed memory aside (its quarantine), which
            // grows with what the program frees, up to 256 MB: not here.
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string options =
                std::string(asan ? asan : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
            const std::string program = std::string(kBuildDir) + "/ktr620floor";
            execl(program.c_str(), program.c_str(), "import", "--db", db.c_str(), nothing.c_str(), nullptr);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        {
            std::unique_ptr<shopfloor::Session> s = shopfloor::sqlite_database(db).open();
            s->begin_read();
            EXPECT_EQ(shopfloor::as_int(s->query("SELECT MAX(version) FROM schema_version").at(0).at(0)),
                      shopfloor::latest_schema_version());
            s->commit();
        }
        const auto last = shopfloor::open_store(db)->run(runs);  // its record read from its frame
        EXPECT_TRUE(last && (*last)["lines"] == std::string(kRecordBytes, 'x')) << runs;
        return usage.ru_maxrss;
    };
    constexpr int kRuns = 5000;  // 100 MB of records, then 200 MB
    const long fewer = peak_kib_migrating(kRuns), more = peak_kib_migrating(2 * kRuns);
    EXPECT_LT(more - fewer, int64_t{kRuns} * kRecordBytes / 1024 / 2)
        << "peak memory, KiB: " << fewer << " migrating " << kRuns << " runs, " << more << " migrating "
        << 2 * kRuns;
}

TEST_P(FloorE2E, AnUploadPastTheGivenLimitIs413AndTheServerGoesOn) {
    auto floor = start({"--max-upload-bytes", "65536"});
    floortest::Logs big = floortest::short_run(5, 5);
    big.screen += std::string(70000, ' ');
    auto r = floor->upload(big);
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 413) << r->body;
    EXPECT_NE(json::parse(r->body)["error"].get<std::string>().find("65536"), std::string::npos);
    auto ok = floor->upload(floortest::short_run(5, 5));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 201);
}

// Stations deliver at once, and the server is killed (SIGKILL) in the
// middle: every run answered 201 or 200 before is in the database, every
// run there is whole, and a second delivery of everything adds exactly
// what was missing.
TEST_P(FloorE2E, KilledDuringUploadsLosesNoAnsweredRunAndLeavesNoHalfRun) {
    constexpr int kStations = 12, kRunsEach = 200;
    std::map<std::string, floortest::Logs> runs;
    for (int s = 0; s < kStations; ++s)
        for (int i = 0; i < kRunsEach; ++i) {
            const long serial = 10000 + s * kRunsEach + i;
            runs.emplace(serial_text(serial), floortest::short_run(serial, serial, i % 3 != 0));
        }
    auto floor = start();
    std::mutex m;
    std::set<std::string> answered;
    std::atomic<int> answers{0};
    std::atomic<bool> killed{false};
    std::vector<std::thread> stations;
    for (int s = 0; s < kStations; ++s)
        stations.emplace_back([&, s] {
            for (int i = 0; i < kRunsEach && !killed; ++i) {
                const std::string serial = serial_text(10000 + s * kRunsEach + i);
                auto r = floor->upload(runs.at(serial));
                if (r && (r->status == 201 || r->status == 200)) {
                    std::lock_guard<std::mutex> lock(m);
                    answered.insert(serial);
                    ++answers;
                }
            }
        });
    // Killed once a good number of runs are in, while the rest are on their way.
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (answers < kStations * kRunsEach / 4 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::set<std::string> answered_before;
    {
        std::lock_guard<std::mutex> lock(m);
        answered_before = answered;
    }
    EXPECT_EQ(floor->end(SIGKILL), 128 + SIGKILL);
    killed = true;
    for (std::thread& t : stations) t.join();
    ASSERT_GT(answered_before.size(), 0u);
    ASSERT_LT(answered.size(), runs.size()) << "the kill came after the last upload: nothing was under way";

    const std::map<std::string, int64_t> kept = stored_serials(runs);
    for (const std::string& serial : answered)
        EXPECT_TRUE(kept.count(serial)) << "answered, then lost: " << serial;
    std::cout << "killed after " << answered.size() << " answers; " << kept.size() << " runs kept\n";

    // Started again: every run delivered again, each counted once.
    floor = start();
    int created = 0, already = 0;
    for (const auto& [serial, logs] : runs) {
        auto r = floor->upload(logs);
        ASSERT_TRUE(r) << httplib::to_string(r.error());
        ASSERT_TRUE(r->status == 201 || r->status == 200) << r->status << " " << r->body;
        if (r->status == 201) {
            ++created;
            EXPECT_FALSE(kept.count(serial)) << "stored twice: " << serial;
        } else {
            ++already;
            EXPECT_TRUE(kept.count(serial)) << "said to be there, was not: " << serial;
        }
    }
    EXPECT_EQ(already, static_cast<int>(kept.size()));
    EXPECT_EQ(created + already, static_cast<int>(runs.size()));
    // The daily tallies, committed in the same batches as the runs, count
    // each run and each board once (every run here is a board of its own).
    auto yield = floor->get("/api/yield");
    ASSERT_TRUE(yield);
    int64_t tallied_runs = 0, tallied_units = 0;
    const json days = json::parse(yield->body).at("days");
    for (const json& d : days) {
        tallied_runs += d.at("runs").get<int64_t>();
        tallied_units += d.at("units").get<int64_t>();
    }
    EXPECT_EQ(tallied_runs, static_cast<int64_t>(runs.size())) << yield->status << " " << yield->body;
    EXPECT_EQ(tallied_units, static_cast<int64_t>(runs.size()));
    floor->end(SIGTERM);
    EXPECT_EQ(stored_serials(runs).size(), runs.size());
}

// Fifty stations at once, four runs each: every run stored once.
TEST_P(FloorE2E, FiftyStationsAtOnceLoseNothingAndDuplicateNothing) {
    constexpr int kStations = 50, kRunsEach = 4;
    std::map<std::string, floortest::Logs> runs;
    for (int s = 0; s < kStations; ++s)
        for (int i = 0; i < kRunsEach; ++i) {
            const long serial = 20000 + s * kRunsEach + i;
            runs.emplace(serial_text(serial), floortest::short_run(serial, serial));
        }
    auto floor = start();
    std::atomic<int> created{0}, other{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> stations;
    for (int s = 0; s < kStations; ++s)
        stations.emplace_back([&, s] {
            ++ready;
            while (ready < kStations) std::this_thread::yield();  // all at once
            for (int i = 0; i < kRunsEach; ++i) {
                // Each run twice, the second time from another connection.
                const floortest::Logs& logs = runs.at(serial_text(20000 + s * kRunsEach + i));
                auto r = floor->upload(logs);
                if (r && r->status == 201)
                    ++created;
                else
                    ++other;
                auto again = floor->upload(logs);
                if (!again || again->status != 200) ++other;
            }
        });
    for (std::thread& t : stations) t.join();
    EXPECT_EQ(created, kStations * kRunsEach);
    EXPECT_EQ(other, 0);
    floor->end(SIGTERM);
    EXPECT_EQ(stored_serials(runs).size(), runs.size());
}

// A station killed in the middle of its delivery: the part sent is
// dropped; it delivers again, and again, and the run counts once.
TEST_P(FloorE2E, AStationKilledMidDeliveryDeliversAgainAndTheRunCountsOnce) {
    auto floor = start();
    const floortest::Logs logs = floortest::short_run(31337, 77, false);
    // The body the HTTP library would send, cut in the middle.
    const std::string boundary = "--------cut-delivery-boundary";
    std::string body;
    for (const auto& item : form_of(logs))
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + item.name +
                "\"; filename=\"" + item.filename + "\"\r\n\r\n" + item.content + "\r\n";
    body += "--" + boundary + "--\r\n";
    for (const size_t cut : {size_t{0}, body.size() / 3, body.size() - 1, body.size()}) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(floor->port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        const std::string request =
            "POST /api/runs HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Authorization: Bearer e2e-token-pc07\r\n"
            "Content-Type: multipart/form-data; boundary=" +
            boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
            body.substr(0, cut);
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        close(fd);  // the station dies: the answer is never read
    }
    // The whole body was sent once, so the run may be there already: the
    // station, not knowing, delivers it again.
    auto r = floor->upload(logs);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->status == 201 || r->status == 200) << r->status;
    auto again = floor->upload(logs);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    auto unit = floor->get("/api/units/31337");
    ASSERT_TRUE(unit);
    ASSERT_EQ(unit->status, 200) << unit->body;
    EXPECT_EQ(json::parse(unit->body)["runs"].size(), 1u);
    EXPECT_EQ(json::parse(unit->body)["runs"][0]["outcome"], "FAIL");
}

// A run's files damaged in the database (its frames' checksums, their
// ends, their headers): each answer that reads them says which run's
// files cannot be read and what to do, never other bytes; once the bytes
// are whole again, so are the answers.
TEST_P(FloorE2E, ARunsDamagedFilesAreAnsweredAsDamage) {
    const floortest::Logs& logs = real_run();
    auto floor = start();
    auto added = floor->upload(logs);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->status, 201) << added->body;
    const int64_t id = json::parse(added->body)["id"];
    const std::string url = json::parse(added->body)["url"];
    const shopfloor::Database db = db_.rfind("postgresql://", 0) == 0 ? shopfloor::postgres_database(db_)
                                                                      : shopfloor::sqlite_database(db_);
    const auto files = [&](const char* column, std::optional<std::string> bytes = std::nullopt) {
        std::unique_ptr<shopfloor::Session> s = db.open();
        s->begin_write();
        const std::string sql = std::string("SELECT ") + column + " FROM run_files WHERE run_id = ?";
        const std::string was =
            shopfloor::as_text(s->query(sql, {shopfloor::Value::integer(id)}).at(0).at(0));
        if (bytes)
            s->query(std::string("UPDATE run_files SET ") + column + " = ? WHERE run_id = ?",
                     {shopfloor::Value::blob(*bytes), shopfloor::Value::integer(id)});
        s->commit();
        return was;
    };
    struct Damage {
        const char* name;
        std::string (*of)(std::string frame);
    };
    const Damage damages[] = {
        {"a byte of its blocks",
         [](std::string f) {
             f[f.size() / 2] ^= 0x5a;
             return f;
         }},
        {"cut short", [](std::string f) { return f.substr(0, f.size() - 4); }},
        // The descriptor says an 8-byte size: the blocks' first bytes read as one.
        {"its header's size",
         [](std::string f) {
             f[4] = static_cast<char>(f[4] | 0xC0);
             return f;
         }},
    };
    const std::map<std::string, std::vector<std::string>> readers = {
        {"logs", {url + "/protocol", url + "/screen"}}, {"record", {url, "/runs/" + std::to_string(id)}}};
    for (const auto& [column, paths] : readers) {
        const std::string whole = files(column.c_str());
        std::map<std::string, std::string> answers;
        for (const std::string& path : paths) answers[path] = floor->get(path)->body;
        for (const Damage& d : damages) {
            SCOPED_TRACE(column + ", " + d.name);
            files(column.c_str(), d.of(whole));
            for (const std::string& path : paths) {
                auto r = floor->get(path);
                ASSERT_TRUE(r) << path;
                EXPECT_EQ(r->status, 500) << path;
                for (const std::string& said : {"the run " + std::to_string(id), column + " cannot be read",
                                                std::string("restore it from a backup")})
                    EXPECT_NE(r->body.find(said), std::string::npos) << path << ": " << said << "\n"
                                                                     << r->body;
            }
        }
        files(column.c_str(), whole);
        for (const std::string& path : paths) EXPECT_EQ(floor->get(path)->body, answers[path]) << path;
    }
    EXPECT_EQ(floor->get(url + "/protocol")->body, logs.protocol);
}

INSTANTIATE_TEST_SUITE_P(Backends, FloorE2E, testing::Values(Backend::sqlite, Backend::postgres),
                         [](const testing::TestParamInfo<Backend>& p) {
                             return p.param == Backend::sqlite ? "sqlite" : "postgres";
                         });

}  // namespace
