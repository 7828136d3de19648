// The floor's store, one suite for both databases: SQLite on a file in a
// fresh folder, PostgreSQL on the server the libpq environment names (run
// under pg_virtualenv, which makes a throwaway cluster; without one the
// PostgreSQL half is skipped).  Each test has a database of its own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <pqxx/pqxx>
#include <random>
#include <set>
#include <thread>

#include "delivery/sha256.h"
#include "floor/import.h"
#include "floor/store.h"
#include "floor/store_sql.h"
#include "floor/test_database.h"
#include "record/json_record.h"
#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

namespace {

namespace fs = std::filesystem;
using namespace shopfloor;

using floortest::Backend;
using floortest::unique_name;

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A run made up for the store (the store keeps what it is given): its
// logs are any bytes, its record says what the test needs.
struct MadeUpRun {
    MadeUpRun(std::string serial, std::string start, std::string outcome = "PASS",
              std::string station = "pc01", std::string salt = "")
        : serial(std::move(serial)),
          start(std::move(start)),
          outcome(std::move(outcome)),
          station(std::move(station)),
          salt(std::move(salt)) {}
    std::string serial;
    std::string start;  // "2026-12-17T08:05:09"
    std::string outcome;
    std::string station;
    std::string salt;  // makes the logs differ
};

NewRun make_run(const MadeUpRun& s) {
    NewRun run;
    run.protocol_log =
        "protocol of " + s.serial + " at " + s.start + " " + s.salt + std::string("\0\xff\r\n", 4);
    run.screen_log = std::string("\xff\xfe\0screen ", 9) + s.serial + s.salt;
    run.identity = delivery::run_identity(run.protocol_log, run.screen_log);
    record::RunRecord& r = run.record;
    r.dut_id = s.serial;
    r.start_time = s.start;
    r.board_number = 2;
    r.board_numbers = {2};
    r.result = s.outcome == "PASS"   ? record::Outcome::pass
               : s.outcome == "FAIL" ? record::Outcome::fail
                                     : record::Outcome::aborted;
    r.verdict = s.outcome == "PASS" ? record::VerdictKind::success : record::VerdictKind::errors;
    r.end = record::EndKind::verdict;
    r.error_count = s.outcome == "PASS" ? 0 : 1;
    for (const std::string& name : record::phase_names()) {
        record::Phase p;
        p.name = name;
        p.result = record::PhaseOutcome::pass;
        r.phases.push_back(p);
    }
    r.phases[2].measurements.push_back({"host_port_write", 23.5, "MB/s", 20.0, std::nullopt, true, ""});
    r.phases[7].measurements.push_back(
        {"fft_cycles", std::nan(""), "cycles", std::nullopt, 11000.0, false, "the phase failed"});
    if (s.outcome == "FAIL") {
        r.phases[5].result = record::PhaseOutcome::fail;
        r.phases[5].errors.push_back({"### ОШИБКА памяти: \"<b>'; DROP TABLE runs; --", {"protocol", 17}});
        r.failing_phase = "internal_memory";
        r.first_failure = r.phases[5].errors[0].text;
    }
    run.station = s.station;
    run.arrived_at = "2026-12-17T11:42:05Z";
    return run;
}

// The yield worked out from the runs themselves, for comparison.
std::vector<YieldDay> yield_of(const std::vector<MadeUpRun>& runs, const std::string& station) {
    std::map<std::string, YieldDay> days;
    std::map<std::string, std::vector<MadeUpRun>> boards;
    for (const MadeUpRun& r : runs) {
        if (!station.empty() && r.station != station) continue;
        days[r.start.substr(0, 10)].runs++;
        if (!r.serial.empty()) boards[r.serial].push_back(r);
    }
    for (auto& [serial, list] : boards) {
        // By start time, ties in the order they were added.
        std::stable_sort(list.begin(), list.end(),
                         [](const MadeUpRun& a, const MadeUpRun& b) { return a.start < b.start; });
        YieldDay& d = days[list.front().start.substr(0, 10)];
        d.units++;
        d.first_pass += list.front().outcome == "PASS";
        d.final_pass += list.back().outcome == "PASS";
        d.retests += static_cast<int64_t>(list.size()) - 1;
    }
    std::vector<YieldDay> out;
    for (auto& [day, d] : days) {
        d.day = day;
        out.push_back(d);
    }
    return out;
}

std::string text_of(const std::vector<YieldDay>& days) {
    std::string s;
    for (const YieldDay& d : days)
        s += d.day + " runs " + std::to_string(d.runs) + " units " + std::to_string(d.units) + " first " +
             std::to_string(d.first_pass) + " final " + std::to_string(d.final_pass) + " retests " +
             std::to_string(d.retests) + "\n";
    return s;
}

class StoreTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::postgres && !floortest::postgres_in_environment())
            GTEST_SKIP() << "no PostgreSQL server in the environment: run under pg_virtualenv";
        database_.emplace(GetParam(), "floor_test");
        db_ = database_->url();
    }
    void TearDown() override { database_.reset(); }

    std::unique_ptr<Store> open() { return open_store(db_); }

    // A connection of the store's own kind, for looking underneath.
    std::unique_ptr<Session> session() {
        return GetParam() == Backend::sqlite ? sqlite_database(db_).open() : postgres_database(db_).open();
    }
    std::vector<Row> sql(const std::string& text, const std::vector<Value>& params = {}) {
        auto s = session();
        s->begin_write();
        auto rows = s->query(text, params);
        s->commit();
        return rows;
    }
    int64_t count(const std::string& table) {
        return as_int(sql("SELECT COUNT(*) FROM " + table).at(0).at(0));
    }

    std::optional<floortest::TestDatabase> database_;
    std::string db_;
};

std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::sqlite ? "sqlite" : "postgres";
}

TEST_P(StoreTest, AddThenReadBackByteForByte) {
    auto store = open();
    NewRun run = make_run({"00042", "2026-12-17T08:05:09", "FAIL", "pc07", "x"});
    run.protocol_log += std::string("\0\0\xff\x80 all bytes:", 16);
    for (int c = 0; c < 256; ++c) run.protocol_log += static_cast<char>(c);
    run.identity = delivery::run_identity(run.protocol_log, run.screen_log);
    delivery::StationFacts facts;
    facts.station = "pc07";
    facts.operator_name = "Иванова";
    facts.process_start = "2026-12-17T08:05:01";
    facts.process_end = "2026-12-17T08:07:31";
    facts.duration_s = 150.25;
    facts.utility_sha256 = std::string(64, 'a');
    run.facts = facts;

    const Added added = store->add_run(run);
    EXPECT_TRUE(added.added);
    EXPECT_GT(added.id, 0);
    EXPECT_EQ(added.outcome, "FAIL");

    EXPECT_EQ(store->log(added.id, Log::protocol), run.protocol_log);
    EXPECT_EQ(store->log(added.id, Log::screen), run.screen_log);
    const std::optional<nlohmann::json> j = store->run(added.id);
    ASSERT_TRUE(j);
    const nlohmann::json expected = record::to_json(run.record);
    for (const auto& [key, value] : expected.items()) EXPECT_EQ((*j)[key], value) << key;
    EXPECT_EQ((*j)["id"], added.id);
    EXPECT_EQ((*j)["station"], "pc07");
    EXPECT_EQ((*j)["duration_s"], 150.25);
    EXPECT_EQ((*j)["arrived_at"], "2026-12-17T11:42:05Z");
    EXPECT_EQ((*j)["attempt"], 1);
    EXPECT_EQ((*j)["station_facts"], delivery::to_json(facts));

    // A run without the station's file, and an empty screen log.
    NewRun bare = make_run({"", "2026-12-18T09:00:00", "ABORTED", "", "bare"});
    bare.screen_log.clear();
    bare.identity = delivery::run_identity(bare.protocol_log, bare.screen_log);
    const Added b = store->add_run(bare);
    EXPECT_TRUE(b.added);
    EXPECT_EQ(store->log(b.id, Log::screen), "");
    const nlohmann::json bj = *store->run(b.id);
    EXPECT_TRUE(bj["duration_s"].is_null());
    EXPECT_TRUE(bj["station_facts"].is_null());
    EXPECT_EQ(bj["attempt"], 0);

    EXPECT_FALSE(store->run(b.id + 100));
    EXPECT_FALSE(store->log(b.id + 100, Log::protocol));

    // Phases, measurements (NaN kept as none) and error lines, in tables.
    EXPECT_EQ(as_int(sql("SELECT COUNT(*) FROM phases WHERE run_id = ?", {Value::integer(added.id)})[0][0]),
              10);
    const auto m =
        sql("SELECT name, value, min, max, within_limits FROM measurements WHERE run_id = ? ORDER BY phase",
            {Value::integer(added.id)});
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(as_text(m[0][0]), "host_port_write");
    EXPECT_DOUBLE_EQ(as_real(m[0][1]), 23.5);
    EXPECT_EQ(as_int(m[0][4], -1), 1);
    EXPECT_FALSE(m[1][1]);
    EXPECT_FALSE(m[1][2]);
    EXPECT_EQ(as_int(m[1][4], -1), 0);
    const auto e =
        sql("SELECT text, log, line FROM error_lines WHERE run_id = ?", {Value::integer(added.id)});
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(as_text(e[0][0]), run.record.phases[5].errors[0].text);
    EXPECT_EQ(as_int(e[0][2]), 17);
    EXPECT_EQ(count("runs"), 2);  // the quote and markup went in as a value
    store->ping();
}

TEST_P(StoreTest, TheSameLogsTwiceAreOneRun) {
    auto store = open();
    const NewRun run = make_run({"00042", "2026-12-17T08:05:09", "FAIL"});
    const Added first = store->add_run(run);
    NewRun again = run;
    again.station = "pc99";  // the same logs from elsewhere, later
    again.arrived_at = "2027-01-01T00:00:00Z";
    const Added second = store->add_run(again);
    EXPECT_TRUE(first.added);
    EXPECT_FALSE(second.added);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.outcome, "FAIL");
    EXPECT_EQ(count("runs"), 1);
    EXPECT_EQ((*store->run(first.id))["station"], "pc01");
    const auto y = store->yield("", "", "");
    ASSERT_EQ(y.size(), 1u);
    EXPECT_EQ(y[0].runs, 1);
    EXPECT_EQ(y[0].units, 1);
}

TEST_P(StoreTest, ConcurrentAddsOfOneRunGiveOneRow) {
    auto store = open();
    const NewRun run = make_run({"00042", "2026-12-17T08:05:09"});
    constexpr int kThreads = 8;
    std::vector<Added> got(kThreads);
    std::vector<std::string> errors(kThreads);
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            try {
                got[t] = store->add_run(run);
            } catch (const std::exception& e) {
                errors[t] = e.what();
            }
        });
    for (auto& t : threads) t.join();
    int added = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(errors[t], "");
        added += got[t].added;
        EXPECT_EQ(got[t].id, got[0].id);
    }
    EXPECT_EQ(added, 1);
    EXPECT_EQ(count("runs"), 1);
    EXPECT_EQ(count("phases"), 10);
    const auto y = store->yield("", "", "");
    ASSERT_EQ(y.size(), 1u);
    EXPECT_EQ(y[0].runs, 1);
    EXPECT_EQ(y[0].units, 1);
    EXPECT_EQ(y[0].retests, 0);
}

TEST_P(StoreTest, ConcurrentRunsOfOneBoardAreCountedOnce) {
    // Many runs of one board from many threads at once, its first and last
    // runs among them: its tallies must come out as if added one by one.
    auto store = open();
    constexpr int kThreads = 8, kEach = 25;
    std::vector<MadeUpRun> runs;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            const int n = t * kEach + i;
            char when[32];
            std::snprintf(when, sizeof when, "2026-12-%02dT%02d:%02d:00", 10 + (t + i) % 3, n / 60, n % 60);
            runs.push_back(
                {"00042", when, (t + i) % 2 ? "FAIL" : "PASS", t % 2 ? "pc01" : "pc02", std::to_string(n)});
        }
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kEach; ++i) {
                try {
                    store->add_run(make_run(runs[t * kEach + i]));
                } catch (const std::exception& e) {
                    ++failures;
                    ADD_FAILURE() << e.what();
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(count("runs"), kThreads * kEach);
    EXPECT_EQ(as_int(sql("SELECT runs FROM units WHERE scope = 0").at(0).at(0)), kThreads * kEach);
    for (const std::string station : {"", "pc01", "pc02"})
        EXPECT_EQ(text_of(store->yield("", "", station)), text_of(yield_of(runs, station))) << station;
    const auto unit = store->unit("00042");
    ASSERT_EQ(unit.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(unit.front().start_time, "2026-12-10T00:00:00");
}

// Six runs: (serial, start, outcome, station).
struct Listed {
    const char* name;
    RunFilter filter;
    std::vector<int> expected;  // indices into the runs below, in the order listed
};

TEST_P(StoreTest, RunsFilteredPagedNewestFirst) {
    auto store = open();
    const std::vector<MadeUpRun> made_up = {
        {"00001", "2026-12-01T08:00:00", "PASS", "pc01"},  // 0
        {"00002", "2026-12-01T09:00:00", "FAIL", "pc02"},  // 1
        {"00001", "2026-12-02T08:00:00", "FAIL", "pc01"},  // 2
        {"", "2026-12-02T08:00:00", "ABORTED", "pc02"},    // 3: same start as 2, added later
        {"00003", "2026-12-03T23:59:59", "PASS", "pc01"},  // 4
        {"00001", "2026-12-04T00:00:00", "PASS", "pc02"},  // 5
    };
    std::vector<int64_t> ids;
    for (const MadeUpRun& s : made_up) ids.push_back(store->add_run(make_run(s)).id);
    auto f = [](auto change) {
        RunFilter filter;
        change(filter);
        return filter;
    };
    const std::vector<Listed> cases = {
        {"all", {}, {5, 4, 3, 2, 1, 0}},
        {"serial", f([](RunFilter& x) { x.serial = "00001"; }), {5, 2, 0}},
        {"station", f([](RunFilter& x) { x.station = "pc02"; }), {5, 3, 1}},
        {"outcome", f([](RunFilter& x) { x.outcome = "FAIL"; }), {2, 1}},
        {"from", f([](RunFilter& x) { x.from = "2026-12-03"; }), {5, 4}},
        {"to, its whole day", f([](RunFilter& x) { x.to = "2026-12-03"; }), {4, 3, 2, 1, 0}},
        {"one day", f([](RunFilter& x) { x.from = x.to = "2026-12-02"; }), {3, 2}},
        {"page", f([](RunFilter& x) { x.limit = 2, x.offset = 2; }), {3, 2}},
        {"past the end", f([](RunFilter& x) { x.offset = 6; }), {}},
        {"together",
         f([](RunFilter& x) { x.serial = "00001", x.station = "pc01", x.outcome = "PASS"; }),
         {0}},
        {"limit beyond 1000", f([](RunFilter& x) { x.limit = 5000; }), {5, 4, 3, 2, 1, 0}},
        {"a serial that is SQL", f([](RunFilter& x) { x.serial = "' OR '1'='1"; }), {}},
    };
    for (const Listed& c : cases) {
        std::vector<int64_t> want;
        for (int i : c.expected) want.push_back(ids[i]);
        std::vector<int64_t> got;
        for (const RunRow& r : store->runs(c.filter)) got.push_back(r.id);
        EXPECT_EQ(got, want) << c.name;
    }
    const auto all = store->runs({});
    ASSERT_EQ(all.size(), 6u);
    // Attempts: 00001's runs 0, 2, 5 are its 1st, 2nd and 3rd; no serial: 0.
    EXPECT_EQ(all[0].attempt, 3);
    EXPECT_EQ(all[3].attempt, 2);
    EXPECT_EQ(all[2].attempt, 0);
    EXPECT_EQ(all[5].attempt, 1);
    EXPECT_EQ(all[3].failing_phase, "internal_memory");
    EXPECT_EQ(all[3].board_number, 2);
    EXPECT_EQ(all[3].station, "pc01");
    EXPECT_FALSE(all[3].duration_s);
}

TEST_P(StoreTest, UnitRunsInTimeOrderWithAttempts) {
    auto store = open();
    // Arriving out of order: the import of older logs after newer ones.
    const int64_t third = store->add_run(make_run({"00042", "2026-12-03T08:00:00", "PASS"})).id;
    const int64_t first = store->add_run(make_run({"00042", "2026-12-01T08:00:00", "FAIL"})).id;
    const int64_t second = store->add_run(make_run({"00042", "2026-12-02T08:00:00", "FAIL", "pc02"})).id;
    store->add_run(make_run({"00043", "2026-12-02T08:00:00", "PASS"}));
    store->add_run(make_run({"", "2026-12-02T08:00:00", "PASS"}));
    const auto unit = store->unit("00042");
    ASSERT_EQ(unit.size(), 3u);
    EXPECT_EQ(unit[0].id, first);
    EXPECT_EQ(unit[1].id, second);
    EXPECT_EQ(unit[2].id, third);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(unit[i].attempt, i + 1);
    EXPECT_EQ(unit[1].station, "pc02");
    EXPECT_EQ((*store->run(third))["attempt"], 3);
    EXPECT_EQ((*store->run(first))["attempt"], 1);
    EXPECT_TRUE(store->unit("").empty());
    EXPECT_TRUE(store->unit("99999").empty());
}

TEST_P(StoreTest, YieldPerDay) {
    auto store = open();
    // 00001 fails on the 1st, is retested that day and again on the 2nd
    // (at another station), passing at last; 00002 passes at once; 00003
    // first runs on the 2nd and fails; a run without a serial on the 2nd.
    const std::vector<MadeUpRun> runs = {
        {"00001", "2026-12-01T08:00:00", "FAIL", "pc01"}, {"00001", "2026-12-01T09:00:00", "FAIL", "pc01"},
        {"00002", "2026-12-01T10:00:00", "PASS", "pc01"}, {"00001", "2026-12-02T08:00:00", "PASS", "pc02"},
        {"00003", "2026-12-02T09:00:00", "FAIL", "pc02"}, {"", "2026-12-02T10:00:00", "ABORTED", "pc02"},
    };
    for (const MadeUpRun& r : runs) store->add_run(make_run(r));
    EXPECT_EQ(text_of(store->yield("2026-12-01", "2026-12-31", "")),
              "2026-12-01 runs 3 units 2 first 1 final 2 retests 2\n"
              "2026-12-02 runs 3 units 1 first 0 final 0 retests 0\n");
    // At pc02, 00001's first run was on the 2nd, and passed.
    EXPECT_EQ(text_of(store->yield("", "", "pc02")), "2026-12-02 runs 3 units 2 first 1 final 1 retests 0\n");
    EXPECT_EQ(text_of(store->yield("2026-12-02", "2026-12-02", "")),
              "2026-12-02 runs 3 units 1 first 0 final 0 retests 0\n");
    EXPECT_EQ(text_of(store->yield("2026-11-01", "2026-11-30", "")), "");
    EXPECT_EQ(text_of(store->yield("", "", "pc09")), "");
}

TEST_P(StoreTest, YieldWhateverOrderTheRunsArriveIn) {
    // Runs of a few boards over a few days, at two stations, equal start
    // times among them, added in a shuffled order: the tallies kept as runs
    // arrive must give what the runs themselves give.
    std::mt19937 random(20261217);
    std::vector<MadeUpRun> runs;
    for (int i = 0; i < 120; ++i) {
        char when[32];
        std::snprintf(when, sizeof when, "2026-12-%02dT%02d:00:00", 1 + static_cast<int>(random() % 4),
                      8 + static_cast<int>(random() % 3));
        const int board = static_cast<int>(random() % 9);
        runs.push_back({board == 8 ? "" : "0000" + std::to_string(board), when,
                        random() % 3 ? "PASS" : (random() % 2 ? "FAIL" : "ABORTED"),
                        random() % 2 ? "pc01" : "pc02", std::to_string(i)});
    }
    auto store = open();
    std::vector<MadeUpRun> order = runs;
    std::shuffle(order.begin(), order.end(), random);
    for (const MadeUpRun& r : order) store->add_run(make_run(r));
    // Ties in start time go by arrival: compare with the order added.
    for (const std::string station : {"", "pc01", "pc02"})
        EXPECT_EQ(text_of(store->yield("", "", station)), text_of(yield_of(order, station))) << station;
}

TEST_P(StoreTest, ReopeningAddsNothing) {
    {
        auto store = open();
        store->add_run(make_run({"00042", "2026-12-17T08:05:09"}));
    }
    auto store = open();
    EXPECT_EQ(count("runs"), 1);
    const auto versions = sql("SELECT version FROM schema_version ORDER BY version");
    ASSERT_EQ(versions.size(), static_cast<size_t>(latest_schema_version()));
    for (size_t i = 0; i < versions.size(); ++i)
        EXPECT_EQ(as_int(versions[i][0]), static_cast<int64_t>(i + 1));
    EXPECT_EQ(store->yield("", "", "").size(), 1u);
}

TEST_P(StoreTest, OpenedByManyAtOnceMigratesOnce) {
    constexpr int kOpeners = 4;
    std::barrier start(kOpeners);
    std::vector<std::string> errors(kOpeners);
    std::vector<std::thread> threads;
    for (int t = 0; t < kOpeners; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            try {
                open()->add_run(
                    make_run({"00042", "2026-12-17T08:05:09", "PASS", "pc01", std::to_string(t)}));
            } catch (const std::exception& e) {
                errors[t] = e.what();
            }
        });
    for (auto& t : threads) t.join();
    for (const std::string& e : errors) EXPECT_EQ(e, "");
    EXPECT_EQ(as_int(sql("SELECT COUNT(*) FROM schema_version")[0][0]), latest_schema_version());
    EXPECT_EQ(count("runs"), kOpeners);
}

TEST_P(StoreTest, AnOlderDatabaseIsBroughtUp) {
    // Runs kept before the tallies existed: the migration that adds them
    // counts those runs in.
    std::vector<MadeUpRun> runs = {
        {"00001", "2026-12-02T08:00:00", "PASS", "pc02"},
        {"00001", "2026-12-01T08:00:00", "FAIL", "pc01"},
        {"00002", "2026-12-01T10:00:00", "PASS", "pc01"},
        {"", "2026-12-02T10:00:00", "ABORTED", "pc02"},
        {"00003", "2026-12-01T10:00:00", "FAIL", "pc01"},
        {"00003", "2026-12-01T10:00:00", "PASS", "pc01", "b"},
    };
    {
        auto store = open();
        for (const MadeUpRun& r : runs) store->add_run(make_run(r));
    }
    {
        auto s = session();
        s->begin_write();
        s->script("DROP TABLE yield_days; DROP TABLE units; DELETE FROM schema_version WHERE version > 1");
        s->commit();
    }
    auto store = open();
    EXPECT_EQ(as_int(sql("SELECT MAX(version) FROM schema_version")[0][0]), latest_schema_version());
    for (const std::string station : {"", "pc01", "pc02"})
        EXPECT_EQ(text_of(store->yield("", "", station)), text_of(yield_of(runs, station))) << station;
    // and the tallies go on from there
    store->add_run(make_run({"00002", "2026-12-03T08:00:00", "FAIL", "pc01"}));
    runs.push_back({"00002", "2026-12-03T08:00:00", "FAIL", "pc01"});
    EXPECT_EQ(text_of(store->yield("", "", "")), text_of(yield_of(runs, "")));
}

TEST_P(StoreTest, ANewerDatabaseIsRefused) {
    open();
    sql("INSERT INTO schema_version (version, applied_at) VALUES (?, ?)",
        {Value::integer(latest_schema_version() + 1), Value::text("2030-01-01T00:00:00Z")});
    try {
        open();
        FAIL() << "opened";
    } catch (const StoreError& e) {
        EXPECT_FALSE(e.passing);
        EXPECT_NE(std::string(e.what()).find("newer than this program knows"), std::string::npos) << e.what();
    }
}

// The utility's real runs on the simulated board, made once for the
// import tests: a healthy run, a run with a fault, a run cut by Ctrl-C.
struct RealRuns {
    std::vector<std::pair<std::string, std::string>> logs;  // protocol, screen
};

const RealRuns& real_runs() {
    static const RealRuns runs = [] {
        RealRuns r;
        auto full_run = [](const texts::BoardKeys& board) {
            RunSetup s;
            s.board = texts::testBoard(board);
            s.files["check1.cfg"] = texts::kAllOn;
            s.keys = texts::kCableKeys;
            s.keysAfter = texts::kFirstCablePrompt;
            return s;
        };
        for (const RunSetup& s : {full_run({}), full_run({{"dpram.present", "false"}})}) {
            const RunResult run = runUtility(s);
            r.logs.emplace_back(read_bytes(fs::path(run.dir) / "protoc1.log"),
                                read_bytes(fs::path(run.dir) / "screen1.log"));
            fs::remove_all(run.dir);
        }
        return r;
    }();
    return runs;
}

TEST_P(StoreTest, ImportOfRealRunsTwiceAddsNothingTheSecondTime) {
    const RealRuns& real = real_runs();
    ASSERT_EQ(real.logs.size(), 2u);
    const fs::path archive = fs::temp_directory_path() / ("floor-import-" + unique_name());
    // A station's archive: a folder per run with station.json; and a plain
    // folder of old logs named protocol.log / screen.log.
    const fs::path kept = archive / "00042" / "2026-12-17_080509_B1";
    write_bytes(kept / "protoc1.log", real.logs[0].first);
    write_bytes(kept / "screen1.log", real.logs[0].second);
    delivery::StationFacts facts;
    facts.station = "pc07";
    facts.duration_s = 12.5;
    write_bytes(kept / delivery::kStationFileName, delivery::to_json(facts).dump());
    write_bytes(archive / "old" / "protocol.log", real.logs[1].first);
    write_bytes(archive / "old" / "screen.log", real.logs[1].second);

    auto store = open();
    std::vector<ImportCounts> progress;
    const ImportReport first = import_runs(
        *store, {archive}, {}, [&](const ImportCounts& c, const fs::path&) { progress.push_back(c); });
    EXPECT_EQ(first.counts.found, 2);
    EXPECT_EQ(first.counts.added, 2);
    EXPECT_EQ(first.counts.refused, 0);
    EXPECT_EQ(progress.size(), 2u);
    EXPECT_TRUE(first.remarks.empty());

    const ImportReport second = import_runs(*store, {archive}, {});
    EXPECT_EQ(second.counts.found, 2);
    EXPECT_EQ(second.counts.added, 0);
    EXPECT_EQ(second.counts.already, 2);
    EXPECT_EQ(count("runs"), 2);

    // What the store holds is what an upload of the same logs would name.
    const auto runs = store->runs({});
    ASSERT_EQ(runs.size(), 2u);
    std::set<std::string> stations;
    for (const RunRow& r : runs) {
        stations.insert(r.station);
        const std::string protocol = *store->log(r.id, Log::protocol);
        const std::string screen = *store->log(r.id, Log::screen);
        const auto identity =
            sql("SELECT identity FROM runs WHERE id = ?", {Value::integer(r.id)}).at(0).at(0).value_or("");
        EXPECT_EQ(identity, delivery::run_identity(protocol, screen));
        if (protocol == real.logs[0].first) {
            EXPECT_EQ(screen, real.logs[0].second);
            EXPECT_EQ(r.outcome, "PASS");
            EXPECT_EQ(r.board_number, 1);
            EXPECT_EQ(r.duration_s, 12.5);
            EXPECT_EQ(r.station, "pc07");
        } else {
            EXPECT_EQ(protocol, real.logs[1].first);
            EXPECT_EQ(r.outcome, "FAIL");
            EXPECT_EQ(r.station, "");
        }
    }
    EXPECT_EQ(store->unit(runs[0].serial).size(), 2u);  // the simulated board's one serial

    // --station names every run's station; a file that is no run is
    // refused with the reader's reason and the import goes on.
    write_bytes(archive / "junk" / "protoc3.log", "no log at all\n");
    write_bytes(archive / "zz" / "protocol.log", real.logs[0].first.substr(0, real.logs[0].first.size() / 2));
    write_bytes(archive / "zz" / "screen.log", real.logs[0].second);
    ImportOptions named;
    named.station = "pc09";
    const ImportReport third = import_runs(*store, {archive}, named);
    EXPECT_EQ(third.counts.found, 4);
    EXPECT_EQ(third.counts.already, 2);
    EXPECT_EQ(third.counts.refused, 1);
    EXPECT_EQ(third.counts.added, 1);  // the cut log: an ABORTED run
    ASSERT_EQ(third.refused.size(), 1u);
    EXPECT_NE(third.refused[0].path.find("junk"), std::string::npos);
    EXPECT_FALSE(third.refused[0].reason.empty());
    int at_pc09 = 0;
    for (const RunRow& r : store->runs({})) at_pc09 += r.station == "pc09";
    EXPECT_EQ(at_pc09, 1);  // only the run added now
    fs::remove_all(archive);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(Backend::sqlite, Backend::postgres),
                         backend_name);

// SQLite only: a disk that fills up (a file size limit in a child
// process) fails the change with a passing error, and the database stays
// sound with every run that was answered.
TEST(SqliteStore, DiskFullIsPassingAndLeavesTheDatabaseSound) {
    const fs::path dir = fs::temp_directory_path() / ("floor-full-" + unique_name());
    fs::create_directories(dir);
    const std::string db = (dir / "floor.db").string();
    open_store(db);  // the schema, before the disk fills
    const fs::path result = dir / "result";
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::ofstream out(result);
        int added = 0;
        try {
            auto store = open_store(db);
            std::mt19937 random(1);
            for (int i = 0; i < 100; ++i) {
                NewRun run = make_run({"00042", "2026-12-17T08:05:" + std::to_string(10 + i), "PASS"});
                for (int b = 0; b < 100000; ++b) run.protocol_log += static_cast<char>(random());
                run.identity = delivery::run_identity(run.protocol_log, run.screen_log);
                store->add_run(run);
                ++added;
            }
            out << added << " no error\n";
        } catch (const StoreError& e) {
            out << added << " " << (e.passing ? "passing" : "lasting") << " " << e.what() << "\n";
        } catch (const std::exception& e) {
            out << added << " other " << e.what() << "\n";
        }
        out.close();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    std::ifstream in(result);
    int added = -1;
    std::string kind, message;
    in >> added >> kind;
    std::getline(in, message);
    EXPECT_EQ(kind, "passing") << message;
    EXPECT_GT(added, 0);
    EXPECT_NE(message.find("disk is full"), std::string::npos) << message;
    EXPECT_NE(message.find(db), std::string::npos) << message;

    auto store = open_store(db);
    auto s = sqlite_database(db).open();
    s->begin_read();
    EXPECT_EQ(as_text(s->query("PRAGMA integrity_check").at(0).at(0)), "ok");
    EXPECT_EQ(as_int(s->query("SELECT COUNT(*) FROM runs")[0][0]), added);
    EXPECT_EQ(as_int(s->query("SELECT COUNT(*) FROM run_logs")[0][0]), added);
    EXPECT_EQ(as_int(s->query("SELECT COUNT(*) FROM phases")[0][0]), 10 * added);
    s->commit();
    EXPECT_EQ(store->unit("00042").size(), static_cast<size_t>(added));
    EXPECT_TRUE(store->add_run(make_run({"00043", "2026-12-18T08:00:00"})).added);
    fs::remove_all(dir);
}

}  // namespace
