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
#include <tuple>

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
using floortest::read_bytes;
using floortest::unique_name;
using floortest::write_bytes;

// The phases of every record: those before the board's tests, one a test.
const int64_t kPhasesARun = static_cast<int64_t>(record::phase_names().size());

// A run made up for the store (the store keeps what it is given): its
// logs are any bytes, its record says what the test needs.
struct MadeUpRun {
    // Brace lists in the tests fill these by position, so {"00042", "2026-12-17T08:05:09"} is a
    // PASS at pc01 with no salt. A new argument belongs at the end, or the lists already written
    // shift by one.
    MadeUpRun(std::string serial, std::string start, std::string outcome = "PASS",
              std::string station = "pc01", std::string salt = "")
        : serial(std::move(serial)),
          start(std::move(start)),
          outcome(std::move(outcome)),
          station(std::move(station)),
          salt(std::move(salt)) {}
    // An empty serial stands for a run without a board: it counts as a run of its day, but belongs
    // to no unit and has attempt 0.
    std::string serial;
    std::string start;  // "2026-12-17T08:05:09"
    std::string outcome;
    std::string station;
    // Needed where two runs share serial and start, because make_run builds the logs from serial,
    // start and salt alone. Outcome and station do not enter them, so without a salt a FAIL and a
    // PASS of one board at one moment would have the same identity and be stored as one run.
    std::string salt;  // makes the logs differ
};

// Builds the logs first, then the identity from them, then a record with every phase passed, which
// is altered for a FAIL. A caller that changes a log afterwards must work out the identity again,
// as the tests below do, since the identity is what tells runs apart.
NewRun make_run(const MadeUpRun& s) {
    NewRun run;
    // The explicit length keeps the zero byte: built from the bare literal, the string would end
    // before its first character. The zero, the 0xFF and the line end are there to show that a log
    // is stored as bytes, not as text.
    run.protocol_log =
        "protocol of " + s.serial + " at " + s.start + " " + s.salt + std::string("\0\xff\r\n", 4);
    run.screen_log = std::string("\xff\xfe\0screen ", 9) + s.serial + s.salt;
    run.identity = delivery::run_identity(run.protocol_log, run.screen_log);
    record::RunRecord& r = run.record;
    r.dut_id = s.serial;
    r.start_time = s.start;
    r.board_number = 2;
    r.board_numbers = {2};
    // Whatever is neither PASS nor FAIL becomes aborted. Such a run still gets an errors verdict,
    // a verdict end and one error below, so its record is not one a reader would produce;
    // make_page_run builds aborted runs that hold together.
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
    // One value with a lower limit alone, judged within it. The phases are reached by index here,
    // so this relies on the order of record::phase_names().
    r.phases[2].measurements.push_back({"host_port_write", 23.5, "MB/s", 20.0, std::nullopt, true, ""});
    // NaN stands for a value that was not measured. It has units, an upper limit and a failed
    // judgement all the same, so that a test can see the value kept as none while the rest of its
    // row is kept.
    r.phases[7].measurements.push_back(
        {"fft_cycles", std::nan(""), "cycles", std::nullopt, 11000.0, false, "the phase failed"});
    // The error line holds quotes, markup and a piece of SQL. Were it pasted into a statement
    // instead of bound as a value, the insert would break or the runs table would go, and the
    // counts checked later would show it.
    if (s.outcome == "FAIL") {
        r.phases[5].result = record::PhaseOutcome::fail;
        r.phases[5].errors.push_back({"### ОШИБКА памяти: \"<b>'; DROP TABLE runs; --", {"protocol", 17}});
        r.failing_phase = "internal_memory";
        r.first_failure = r.phases[5].errors[0].text;
    }
    run.station = s.station;
    // The same arrival for all made-up runs, unless a test sets another. A station's last delivery
    // is then a tie, which the run added later wins.
    run.arrived_at = "2026-12-17T11:42:05Z";
    return run;
}

// The yield worked out from the runs themselves, for comparison.
std::vector<YieldDay> yield_of(const std::vector<MadeUpRun>& runs, const std::string& station) {
    // Keyed by the date's text, YYYY-MM-DD, whose alphabetical order is the order of time, so the
    // result comes out day by day without a sort. Days on which nothing ran are absent rather than
    // zero.
    std::map<std::string, YieldDay> days;
    std::map<std::string, std::vector<MadeUpRun>> boards;
    for (const MadeUpRun& r : runs) {
        if (!station.empty() && r.station != station) continue;
        // A run counts on its own day whether it has a serial or not. With a station given, the
        // runs of other stations are dropped before this, so a board's first and last run below
        // are its first and last at that station.
        days[r.start.substr(0, 10)].runs++;
        if (!r.serial.empty()) boards[r.serial].push_back(r);
    }
    for (auto& [serial, list] : boards) {
        // By start time, ties in the order they were added.
        std::stable_sort(list.begin(), list.end(),
                         [](const MadeUpRun& a, const MadeUpRun& b) { return a.start < b.start; });
        // The whole of a board's story goes to the day of its first run. A board that fails on the
        // 1st and passes on the 2nd gives the 1st one unit, one final pass and one retest, and
        // gives the 2nd nothing but a run.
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

// The answers are compared as text, so that a failed comparison prints both tables whole, a line a
// day, instead of the first field that differs.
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
    // GTEST_SKIP returns from here, so on a skipped PostgreSQL test no database is made and the
    // test's body does not run. TearDown still does, and resetting an empty optional does nothing.
    void SetUp() override {
        if (GetParam() == Backend::postgres && !floortest::postgres_in_environment())
            GTEST_SKIP() << "no PostgreSQL server in the environment: run under pg_virtualenv";
        database_.emplace(GetParam(), "floor_test");
        db_ = database_->url();
    }
    // The stores and sessions of a test are locals of its body and are closed by now, so the
    // database is given up with no connection of the test's left on it.
    void TearDown() override { database_.reset(); }

    // Opens the database at the latest schema, migrating it first if it is older. Further calls in
    // one test give further stores on the same database.
    std::unique_ptr<Store> open() { return open_store(db_); }
    // The store's database of this test's kind at `url`.
    Database database(const std::string& url) {
        return GetParam() == Backend::sqlite ? sqlite_database(url) : postgres_database(url);
    }

    // A connection of the store's own kind, for looking underneath.
    std::unique_ptr<Session> session() {
        // The Database made here is a temporary. For SQLite its open function hands the session a
        // share of the checkpointer, so the session may outlive it; without that share the WAL
        // hook would call into a destroyed object.
        return GetParam() == Backend::sqlite ? sqlite_database(db_).open() : postgres_database(db_).open();
    }
    // Uses a fresh connection for each call, so it sees what the store has committed and not what
    // a transaction has pending. Everything goes through a write transaction, which lets one
    // helper serve both looking and changing. Parameters are written as ? for both databases.
    std::vector<Row> sql(const std::string& text, const std::vector<Value>& params = {}) {
        auto s = session();
        s->begin_write();
        auto rows = s->query(text, params);
        s->commit();
        return rows;
    }
    // A table's name cannot be bound as a value, so it is joined into the statement; pass literal
    // names here.
    int64_t count(const std::string& table) {
        return as_int(sql("SELECT COUNT(*) FROM " + table).at(0).at(0));
    }

    // Optional because a database is made in SetUp, once it is known that the test is not skipped,
    // and given up in TearDown.
    std::optional<floortest::TestDatabase> database_;
    std::string db_;
};

std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::sqlite ? "sqlite" : "postgres";
}

// Stores one run with everything a run can carry and one with as little as possible, then reads
// both back through the store and, underneath it, from the tables.
TEST_P(StoreTest, AddThenReadBackByteForByte) {
    auto store = open();
    NewRun run = make_run({"00042", "2026-12-17T08:05:09", "FAIL", "pc07", "x"});
    run.protocol_log += std::string("\0\0\xff\x80 all bytes:", 16);
    // All 256 byte values, so that a log that passes through a text type or an encoding on its way
    // would come back changed. The identity has to be worked out again after this.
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
    // Goes over the record's own keys and not over the answer's, because the store adds keys to
    // the record: id, station, duration, arrival, attempt and the station's facts, which are
    // checked one by one below.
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
    // With no station facts the keys are present and null, not missing, so a reader of the JSON
    // can count on them.
    EXPECT_TRUE(bj["duration_s"].is_null());
    EXPECT_TRUE(bj["station_facts"].is_null());
    EXPECT_EQ(bj["attempt"], 0);

    // An id that was not given out is answered with nothing, for the run and for its log. That
    // differs from the empty screen log just above, which is there and empty.
    EXPECT_FALSE(store->run(b.id + 100));
    EXPECT_FALSE(store->log(b.id + 100, Log::protocol));

    // Phases, measurements (NaN kept as none) and error lines, in tables.
    EXPECT_EQ(as_int(sql("SELECT COUNT(*) FROM phases WHERE run_id = ?", {Value::integer(added.id)})[0][0]),
              kPhasesARun);
    // Ordered by phase, host_port_write of phase 2 comes before fft_cycles of phase 7, which is
    // why the checks below may go by position.
    const auto m =
        sql("SELECT name, value, min, max, within_limits FROM measurements WHERE run_id = ? ORDER BY phase",
            {Value::integer(added.id)});
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(as_text(m[0][0]), "host_port_write");
    EXPECT_DOUBLE_EQ(as_real(m[0][1]), 23.5);
    EXPECT_EQ(as_int(m[0][4], -1), 1);
    // The NaN has become NULL, and so has the lower limit that was not given, while the failed
    // judgement is kept as 0 and not as NULL: "not measured" and "not judged" are told apart.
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

// The logs alone make the identity. The second add is answered with the first one's id and
// outcome, and its other station and arrival change neither the stored run nor the tallies.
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

// Eight threads race to add one run. Exactly one of them must be told that it added it, and the
// others must get that same id without an error, whichever comes first.
TEST_P(StoreTest, ConcurrentAddsOfOneRunGiveOneRow) {
    auto store = open();
    const NewRun run = make_run({"00042", "2026-12-17T08:05:09"});
    constexpr int kThreads = 8;
    std::vector<Added> got(kThreads);
    std::vector<std::string> errors(kThreads);
    // Holds the threads until all eight have started, so that the adds really overlap; otherwise
    // the first could be done before the last thread exists. Each thread writes its own element of
    // got and errors, so they need no lock.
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
        // Sums booleans, so the total is the number of threads told that their add was the one
        // that stored the run: it must be 1, not 0 and not 2.
        added += got[t].added;
        EXPECT_EQ(got[t].id, got[0].id);
    }
    EXPECT_EQ(added, 1);
    EXPECT_EQ(count("runs"), 1);
    // A thread that lost the race must leave no phases behind either; a run inserted half before
    // its double was noticed would show here and not in the count of runs.
    EXPECT_EQ(count("phases"), kPhasesARun);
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
            // n runs from 0 to 199 and becomes the minute of the day, so no two runs start at the
            // same moment: n = 199 starts at 03:19. That matters because ties go by order of
            // arrival, which the threads leave open, and yield_of could then expect another first
            // or last run than the store found.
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
                    // The exception is caught inside the thread: one that left the thread's
                    // function would end the whole test program. The loop goes on, so one failure
                    // does not hide the next.
                    ADD_FAILURE() << e.what();
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(count("runs"), kThreads * kEach);
    // Scope 0 holds a board's tally over all stations, so it must reach all 200 runs. A lost
    // update between two threads would leave it short while the runs table is still complete.
    EXPECT_EQ(as_int(sql("SELECT runs FROM units WHERE scope = 0").at(0).at(0)), kThreads * kEach);
    for (const std::string station : {"", "pc01", "pc02"})
        EXPECT_EQ(text_of(store->yield("", "", station)), text_of(yield_of(runs, station))) << station;
    const auto unit = store->unit("00042");
    ASSERT_EQ(unit.size(), static_cast<size_t>(kThreads * kEach));
    // The earliest run is that of thread 0 at i = 0: day 10, minute 0. The days alternate over
    // three, so the order of time is not the order in which any thread adds them.
    EXPECT_EQ(unit.front().start_time, "2026-12-10T00:00:00");
}

// Six runs: (serial, start, outcome, station).
struct Listed {
    // One question to Store::runs with the runs it must give. The name is printed with a failure,
    // as the loop runs through all the cases.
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
    // The ids are the database's to choose, so the cases speak of runs by their index and are
    // translated through this list.
    std::vector<int64_t> ids;
    for (const MadeUpRun& s : made_up) ids.push_back(store->add_run(make_run(s)).id);
    // Starts from a default filter and changes only what a case is about, so the other fields keep
    // the store's own defaults, among them the limit.
    auto f = [](auto change) {
        RunFilter filter;
        change(filter);
        return filter;
    };
    // The order is newest first, and of two runs with one start the later added comes first: 3
    // before 2. "to" takes in its whole day, so run 4 at 23:59:59 on the 3rd belongs and run 5,
    // one second later, does not. With limit 2 and offset 2 the list 5, 4, 3, 2, 1, 0 gives 3, 2.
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
    // Newest first turns the indices round: all[k] is run 5 - k, so all[3] is the FAIL of 00001 on
    // the 2nd and all[2] the run without a serial.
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
    // No station facts were given, so there is no duration; it must be empty and not 0.
    EXPECT_FALSE(all[3].duration_s);
}

// Attempts are counted by start time and not by arrival, so a run that arrives last may push the
// numbers of those already stored: the run added first ends as attempt 3. The runs of 00043 and of
// no serial must not slip into the board's list.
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
    // An empty serial is not a board: the run without a serial stored above must not come back as
    // one.
    EXPECT_TRUE(store->unit("").empty());
    EXPECT_TRUE(store->unit("99999").empty());
}

TEST_P(StoreTest, IdentificationOfTheBoardsNewestRunsInTimeOrder) {
    auto store = open();
    // Arriving out of order; the PLD changed at the third run.
    std::vector<int64_t> ids(4);
    // Added in the order 3rd, 1st, 4th, 2nd, while ids is filled by place in time, so that ids[i]
    // is the run of day i + 1 whatever id it got.
    for (int i : {2, 0, 3, 1}) {
        NewRun run = make_run({"00042", "2026-12-0" + std::to_string(i + 1) + "T08:00:00"});
        run.record.board = {{"serial", "00042"}, {"pld_version", i < 2 ? "1.2.3" : "1.2.4"}};
        run.record.configuration = {{"dpram", "640 words"}};
        ids[static_cast<size_t>(i)] = store->add_run(run).id;
    }
    store->add_run(make_run({"00043", "2026-12-05T08:00:00"}));
    const auto newest = store->identification("00042", 3);
    ASSERT_EQ(newest.size(), 3u);
    // The newest three of four runs are the 2nd, 3rd and 4th, given oldest first, so the place i
    // of the answer is the run i + 1. An answer that took the three added last would differ.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(newest[i].id, ids[i + 1]);
    // The record's two groups come back as one map, each field's name led by its group. That keeps
    // a board's and a configuration's field of the same name apart.
    EXPECT_EQ(newest[0].fields, (std::map<std::string, std::string>{{"board.pld_version", "1.2.3"},
                                                                     {"board.serial", "00042"},
                                                                     {"configuration.dpram", "640 words"}}));
    EXPECT_EQ(newest[1].fields.at("board.pld_version"), "1.2.4");
    EXPECT_EQ(store->identification("00042", 50).size(), 4u);
    // A run that reported no identification is still listed, with an empty map, so at(0) must
    // succeed here.
    EXPECT_TRUE(store->identification("00043", 50).at(0).fields.empty());
    EXPECT_TRUE(store->identification("", 50).empty());
    EXPECT_TRUE(store->identification("99999", 50).empty());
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
    // The 1st has three runs of two boards. 00002 passed first, so "first" is 1; 00001 passed in
    // the end, on the 2nd, which still counts for the 1st: "final" is 2 and its two later runs are
    // the retests. The 2nd has three runs but one new board, 00003, which failed.
    EXPECT_EQ(text_of(store->yield("2026-12-01", "2026-12-31", "")),
              "2026-12-01 runs 3 units 2 first 1 final 2 retests 2\n"
              "2026-12-02 runs 3 units 1 first 0 final 0 retests 0\n");
    // At pc02, 00001's first run was on the 2nd, and passed.
    EXPECT_EQ(text_of(store->yield("", "", "pc02")), "2026-12-02 runs 3 units 2 first 1 final 1 retests 0\n");
    // The range picks days, not runs to recount: 00001 has a run on the 2nd but was first tested
    // on the 1st, so it must not appear as a unit here.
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
    // 120 runs over four days and three hours have no more than 12 different starts, so ties are
    // plenty. The salt, the run's number, keeps runs with the same serial and start from being
    // taken for one; board 8 of 0 to 8 stands for no serial.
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

// The first store is closed at the end of the inner block, so the second open finds a complete
// database and not one still in use. The versions must read 1, 2, 3 and so on without a gap or a
// double, which shows that no migration was run again.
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

// Four openers meet on an empty database. For SQLite a migration starts with BEGIN IMMEDIATE, so
// one opener holds the file while the others wait, and each must then find the work done. A
// migration run twice would fail or leave more rows in schema_version than there are versions.
TEST_P(StoreTest, OpenedByManyAtOnceMigratesOnce) {
    constexpr int kOpeners = 4;
    std::barrier start(kOpeners);
    std::vector<std::string> errors(kOpeners);
    std::vector<std::thread> threads;
    for (int t = 0; t < kOpeners; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            try {
                // The store lives for this one statement: opened, migrated, used and closed. The
                // salt is the thread's number, so the four runs are different ones and all must be
                // kept.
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
        // Stops the schema at version 1 and adds the runs through a store of that version. The
        // data hold what a migration could get wrong: a board's later run added first, a run
        // without a serial, and two runs of 00003 at one moment, where the one added later, the
        // PASS, is the last.
        auto store = make_sql_store(database(db_), 1);
        for (const MadeUpRun& r : runs) store->add_run(make_run(r));
    }
    // Looked at underneath, before open() below migrates: if the database were at the latest
    // version already, the rest of the test would prove nothing.
    EXPECT_EQ(as_int(sql("SELECT MAX(version) FROM schema_version")[0][0]), 1);
    auto store = open();
    EXPECT_EQ(as_int(sql("SELECT MAX(version) FROM schema_version")[0][0]), latest_schema_version());
    for (const std::string station : {"", "pc01", "pc02"})
        EXPECT_EQ(text_of(store->yield("", "", station)), text_of(yield_of(runs, station))) << station;
    // and the tallies go on from there
    store->add_run(make_run({"00002", "2026-12-03T08:00:00", "FAIL", "pc01"}));
    runs.push_back({"00002", "2026-12-03T08:00:00", "FAIL", "pc01"});
    EXPECT_EQ(text_of(store->yield("", "", "")), text_of(yield_of(runs, "")));
}

// What the store answers of a run: its JSON, its two logs, its board's
// identification.
std::string answers_of(Store& store, int64_t id, const std::string& serial) {
    // An absent run gives "null" and an absent log "[(none)]", while an empty log gives "[]", so
    // an answer lost in the migration cannot pass for an empty one.
    std::string out = store.run(id).value_or(nlohmann::json()).dump() + "\n";
    for (const Log which : {Log::protocol, Log::screen})
        out += "[" + store.log(id, which).value_or("(none)") + "]\n";
    for (const RunIdentification& i : store.identification(serial, 50)) {
        out += std::to_string(i.id);
        for (const auto& [field, value] : i.fields) out += " " + field + "=" + value;
        out += "\n";
    }
    return out;
}

TEST_P(StoreTest, RunsKeptBeforeTheirFilesWereFramedAnswerByteForByte) {
    // Stored by schema 3 (the logs and the record as they are), answered
    // by the latest (framed by the migration): the same bytes.
    std::vector<NewRun> runs = {make_run({"00042", "2026-12-17T08:05:09", "FAIL", "pc07", "x"}),
                                make_run({"00042", "2026-12-18T08:05:09", "PASS", "pc07"}),
                                make_run({"", "2026-12-18T09:00:00", "ABORTED", ""})};
    for (int c = 0; c < 256; ++c) runs[0].protocol_log += static_cast<char>(c);
    runs[0].identity = delivery::run_identity(runs[0].protocol_log, runs[0].screen_log);
    runs[0].record.board = {{"serial", "00042"}, {"pld_version", "1.2.3"}};
    delivery::StationFacts facts;
    facts.station = "pc07";
    facts.operator_name = "Иванова";
    facts.duration_s = 150.25;
    runs[1].facts = facts;
    // Both logs empty: the shortest input there is for a migration that rewrites them, and one
    // that must come back as two empty logs and not as none.
    runs[2].screen_log.clear();
    runs[2].protocol_log.clear();
    runs[2].identity = delivery::run_identity(runs[2].protocol_log, runs[2].screen_log);
    std::vector<int64_t> ids;
    std::vector<std::string> before;
    {
        auto store = make_sql_store(database(db_), 3);
        for (const NewRun& run : runs) ids.push_back(store->add_run(run).id);
        // Asked in a loop of its own, after the last add. The answers of 00042's first run include
        // the identification of its second, so asking between the adds would record a state that
        // the migrated database does not have.
        for (size_t i = 0; i < runs.size(); ++i)
            before.push_back(answers_of(*store, ids[i], runs[i].record.dut_id));
    }
    auto store = open();
    EXPECT_EQ(as_int(sql("SELECT MAX(version) FROM schema_version")[0][0]), latest_schema_version());
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(answers_of(*store, ids[i], runs[i].record.dut_id), before[i]);
    EXPECT_EQ(count("run_files"), 3);
    // and the runs added from then on answer as those did
    NewRun later = make_run({"00042", "2026-12-19T08:05:09", "FAIL", "pc07", "later"});
    const int64_t id = store->add_run(later).id;
    const nlohmann::json j = store->run(id).value_or(nlohmann::json());
    // Stops the test if the run is missing or no object, since j.at() below would then throw
    // instead of telling what was answered.
    ASSERT_TRUE(j.is_object()) << id << " " << j.dump();
    const nlohmann::json expected = record::to_json(later.record);
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(j.at(key), value) << key;
    EXPECT_EQ(store->log(id, Log::protocol), later.protocol_log);
    EXPECT_EQ(store->log(id, Log::screen), later.screen_log);
    EXPECT_EQ(store->identification("00042", 50).size(), 3u);
}

// The floor's pages' fixture: runs over three days at two stations, in the
// order they arrive.  A board fails then passes (00001), a board's earlier
// run arrives after its later one (00002), and 00001's earliest run last of
// all; runs without a serial, a run of no station (imported), an ABORTED
// run, two runs of one board at the same moment (00004: the later added is
// the later), values judged by limits and not, a value not measured, and a
// value far from zero with a small spread (dsp_clock_mhz: where the sum of
// squares would lose every digit).
struct PageRun {
    // One run of the pages' fixture, from which make_page_run builds the store's input and the
    // helpers further down the expected answers. The expected kind is written out by hand and not
    // derived, so that it is a check on the store's own grouping.
    std::string serial, start, station, outcome;
    int phase;                                       // the phase it failed or stopped in, -1 for none
    std::string error;                               // that phase's first error line ("" for none)
    std::string kind;                                // the failure mode it must be counted under
    std::optional<double> rate, rate_min, rate_max;  // host_port_write, judged when it has limits
    std::optional<double> clock;                     // dsp_clock_mhz, never judged
    std::optional<int64_t> waiting;                  // the station's word
    std::string arrived;
};

// The order of this list is the order of arrival: the helpers use the index to break ties and to
// find a run's id, so moving a line changes what is expected. A run that has rate_min must have
// rate_max too, since both are read together.
const std::vector<PageRun>& page_runs() {
    // In a failure's kind the numbers of the error line become "#", so the addresses 0x100123,
    // 0x2000FF and 0x3 of three runs fall under one kind. With no error line the kind names the
    // measurement outside its limits, or says that the run ended without a verdict.
    static const std::vector<PageRun> runs = {
        {"00001", "2026-12-01T08:00:00", "pc01", "FAIL", 5, "### ОШИБКА памяти: адрес 0x100123",
         "internal_memory: ### ОШИБКА памяти: адрес #", 23.5, 20, 100, 300000000.25, 2,
         "2026-12-01T08:05:00Z"},
        {"00001", "2026-12-01T09:00:00", "pc01", "PASS", -1, "", "", 24.0, 20, 100, 300000000.5, 1,
         "2026-12-01T09:05:00Z"},
        {"00002", "2026-12-02T10:00:00", "pc02", "PASS", -1, "", "", 30.0, 20, 100, 300000000.75,
         std::nullopt, "2026-12-02T10:05:00Z"},
        {"00002", "2026-12-01T10:00:00", "pc02", "FAIL", 2, "",
         "host_exchange: host_port_write below its min", 12.5, 20, 100, 299999999.75, 0,
         "2026-12-02T10:06:00Z"},
        {"", "2026-12-02T11:00:00", "pc01", "ABORTED", 7, "", "fft: ended without a verdict", 22.0,
         std::nullopt, std::nullopt, 300000001.0, 0, "2026-12-02T11:05:00Z"},
        {"00003", "2026-12-02T12:00:00", "pc02", "FAIL", 5, "### ОШИБКА памяти: адрес 0x2000FF",
         "internal_memory: ### ОШИБКА памяти: адрес #", 25.0, 25, 90, 300000000.0, 3, "2026-12-02T12:05:00Z"},
        {"00003", "2026-12-03T08:00:00", "pc01", "FAIL", 6, "### ОШИБКА SDRAM: слово 12 из 4096",
         "sdram: ### ОШИБКА SDRAM: слово # из #", std::nullopt, std::nullopt, std::nullopt, 300000000.5,
         std::nullopt, "2026-12-03T08:05:00Z"},
        {"00004", "2026-12-03T09:00:00", "pc01", "PASS", -1, "", "", 26.0, 20, 100, std::nullopt, 0,
         "2026-12-03T09:05:00Z"},
        {"", "2026-12-03T10:00:00", "pc02", "PASS", -1, "", "", 27.5, std::nullopt, std::nullopt,
         300000000.25, 5, "2026-12-03T10:05:00Z"},
        {"00001", "2026-12-01T07:00:00", "pc02", "PASS", -1, "", "", 21.0, 20, 100, 300000000.0, 4,
         "2026-12-03T11:00:00Z"},
        {"00004", "2026-12-03T09:00:00", "pc02", "FAIL", 5, "### ОШИБКА памяти: адрес 0x3",
         "internal_memory: ### ОШИБКА памяти: адрес #", 28.0, 20, 100, 300000000.75, std::nullopt,
         "2026-12-03T11:00:00Z"},
        {"00005", "2026-12-02T13:00:00", "", "FAIL", 2, "", "host_exchange: host_port_write above its max",
         120.0, 20, 100, 300000000.5, std::nullopt, "2026-12-04T00:00:00Z"},
    };
    return runs;
}

NewRun make_page_run(const PageRun& p) {
    // The arrival serves as the salt: the two runs of 00004 have the same serial and start but
    // arrived at different times, which is enough to make them two runs.
    NewRun run = make_run({p.serial, p.start, p.outcome, p.station, "page " + p.arrived});
    record::RunRecord& r = run.record;
    // Drops the phases and measurements that make_run put in, which would otherwise add values and
    // failures that the fixture does not list.
    r.phases.clear();
    for (const std::string& name : record::phase_names()) {
        record::Phase ph;
        ph.name = name;
        ph.result = record::PhaseOutcome::pass;
        r.phases.push_back(ph);
    }
    if (p.clock) r.phases[0].measurements.push_back({"dsp_clock_mhz", *p.clock, "MHz", {}, {}, {}, ""});
    if (p.rate) {
        record::Measurement m{"host_port_write", *p.rate, "MB/s", p.rate_min, p.rate_max, {}, ""};
        // Judged only when there are limits, and both limits belong to the range: 25.0 with a
        // minimum of 25 is within, 12.5 with a minimum of 20 is not. Without limits the judgement
        // stays empty, and the comparison with false on the next line does not hold for an empty
        // one, so the phase stays passed.
        if (p.rate_min) m.within_limits = *p.rate >= *p.rate_min && *p.rate <= *p.rate_max;
        if (m.within_limits == false) r.phases[2].result = record::PhaseOutcome::fail;
        r.phases[2].measurements.push_back(m);
    }
    r.verdict = p.outcome == "PASS"   ? record::VerdictKind::success
                : p.outcome == "FAIL" ? record::VerdictKind::errors
                                      : record::VerdictKind::none;
    r.end = p.outcome == "ABORTED" ? record::EndKind::interrupted : record::EndKind::verdict;
    // An aborted run has no error count at all, which is not the same as a count of 0; otherwise
    // the comparison gives 1 for a FAIL and 0 for a PASS.
    r.error_count = p.outcome == "ABORTED" ? std::nullopt : std::optional<int>(p.outcome == "FAIL");
    if (p.outcome == "ABORTED") {
        r.phases[p.phase].result = record::PhaseOutcome::aborted;
        r.phases[p.phase].measurements.push_back(
            {"fft_cycles", std::nan(""), "cycles", {}, {}, {}, "the run ended before it"});
        // What comes after the phase the run stopped in was not reached, neither passed nor
        // failed. The earlier phases stay passed.
        for (size_t later = p.phase + 1; later < r.phases.size(); ++later)
            r.phases[later].result = record::PhaseOutcome::not_reached;
    } else if (!p.error.empty()) {
        r.phases[p.phase].result = record::PhaseOutcome::fail;
        r.phases[p.phase].errors.push_back({p.error, {"screen", 40}});
    }
    // Comes after the phases, the verdict, the end and the error count are in place. The check
    // that follows ties the settled record to the outcome the fixture names; were they to differ,
    // the expected pages would be worked out from another outcome than the one stored.
    record::settle(r);
    EXPECT_EQ(record::name_of(r.result), p.outcome) << p.start;
    // A run of no station, such as that of 00005, gets no station facts, and so no duration and no
    // waiting count.
    if (!p.station.empty()) {
        delivery::StationFacts facts;
        facts.station = p.station;
        facts.duration_s = 60;
        facts.waiting = p.waiting;
        run.facts = facts;
    }
    run.arrived_at = p.arrived;
    return run;
}

// What the pages must show, worked out from the fixture alone: its runs in
// time order (start, then arrival), the board's first and last, plain
// two-pass means and deviations.
struct PageRange {
    // Both ends are days that belong to the range, and an empty one leaves that side open.
    // Comparing the texts is enough, as YYYY-MM-DD sorts by time.
    std::string from, to;
    bool holds(const PageRun& r) const {
        const std::string day = r.start.substr(0, 10);
        return (from.empty() || day >= from) && (to.empty() || day <= to);
    }
};

std::string text_of(const std::vector<OutcomeDay>& days) {
    std::string s;
    for (const OutcomeDay& d : days)
        s += d.day + " runs " + std::to_string(d.pass_runs) + "/" + std::to_string(d.fail_runs) + "/" +
             std::to_string(d.aborted_runs) + " units " + std::to_string(d.final_pass) + "/" +
             std::to_string(d.final_fail) + "/" + std::to_string(d.final_aborted) + "\n";
    return s;
}

std::vector<OutcomeDay> outcomes_of(const std::vector<PageRun>& runs, const PageRange& range,
                                    const std::string& station) {
    std::map<std::string, OutcomeDay> days;
    std::map<std::string, std::vector<size_t>> boards;
    for (size_t i = 0; i < runs.size(); ++i) {
        const PageRun& r = runs[i];
        if (!station.empty() && r.station != station) continue;
        // Comes before the range is looked at, because a board's first and last run are sought
        // among all its runs. For the 2nd alone, 00002 has a PASS that day but was first tested on
        // the 1st, so it must not count as a unit of the 2nd; filtered earlier, it would.
        if (!r.serial.empty()) boards[r.serial].push_back(i);
        if (!range.holds(r)) continue;
        OutcomeDay& d = days[r.start.substr(0, 10)];
        (r.outcome == "PASS" ? d.pass_runs : r.outcome == "FAIL" ? d.fail_runs : d.aborted_runs)++;
    }
    for (auto& [serial, list] : boards) {
        // The indices were collected in order of arrival and the sort is stable, so of two runs
        // with one start the later added stays last: 00004 has a PASS and a FAIL at 09:00 and ends
        // as FAIL.
        std::stable_sort(list.begin(), list.end(),
                         [&](size_t a, size_t b) { return runs[a].start < runs[b].start; });
        if (!range.holds(runs[list.front()])) continue;
        OutcomeDay& d = days[runs[list.front()].start.substr(0, 10)];
        const std::string& last = runs[list.back()].outcome;
        (last == "PASS" ? d.final_pass : last == "FAIL" ? d.final_fail : d.final_aborted)++;
    }
    std::vector<OutcomeDay> out;
    for (auto& [day, d] : days) {
        d.day = day;
        out.push_back(d);
    }
    return out;
}

std::string text_of(const std::vector<FailureCount>& failures) {
    std::string s;
    for (const FailureCount& f : failures)
        s += "[" + f.station + "] " + f.phase + " | " + f.kind + " | " + std::to_string(f.runs) + "\n";
    return s;
}

std::vector<FailureCount> failures_of(const std::vector<PageRun>& runs, const PageRange& range,
                                      bool per_station) {
    // Counted by station, phase and kind, with an empty station for the sum over all of them.
    std::map<std::tuple<std::string, std::string, std::string>, int64_t> counts;
    for (const PageRun& r : runs) {
        // Passed runs must be left out before the phase is looked up: theirs is -1, which is no
        // index into the phases' names.
        if (r.outcome == "PASS" || !range.holds(r)) continue;
        const std::string phase = record::phase_names()[r.phase];
        counts[{"", phase, r.kind}]++;
        // A failure counts once in the sum and, if asked for, once more at its station. The failed
        // run of no station is in the sum alone, so the stations' counts need not add up to it.
        if (per_station && !r.station.empty()) counts[{r.station, phase, r.kind}]++;
    }
    std::vector<FailureCount> out;
    for (const auto& [key, n] : counts)
        out.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), n});
    // The order the store must answer in: the sum first, as the empty station sorts before the
    // names, then within a station the most frequent first (hence the minus), with phase and kind
    // to settle equal counts.
    std::sort(out.begin(), out.end(), [](const FailureCount& a, const FailureCount& b) {
        return std::make_tuple(a.station, -a.runs, a.phase, a.kind) <
               std::make_tuple(b.station, -b.runs, b.phase, b.kind);
    });
    return out;
}

// A value of the fixture, by the run's index.
struct PageValue {
    // Keeps the index and not the run itself, as the index also leads to the id the store gave it.
    size_t run;
    double value;
    std::optional<double> min, max;
};

std::vector<PageValue> values_of(const std::vector<PageRun>& runs, const std::string& name,
                                 const PageRange& range, const std::string& station) {
    // Knows the two names that the fixture has values for. For fft_cycles, which was not measured,
    // and for a name that does not exist, the list stays empty.
    std::vector<PageValue> out;
    for (size_t i = 0; i < runs.size(); ++i) {
        const PageRun& r = runs[i];
        if (!range.holds(r) || (!station.empty() && r.station != station)) continue;
        if (name == "host_port_write" && r.rate) out.push_back({i, *r.rate, r.rate_min, r.rate_max});
        if (name == "dsp_clock_mhz" && r.clock) out.push_back({i, *r.clock, {}, {}});
    }
    std::stable_sort(out.begin(), out.end(), [&](const PageValue& a, const PageValue& b) {
        return runs[a.run].start < runs[b.run].start;
    });
    return out;
}

MeasurementStats stats_of(const std::vector<PageValue>& values, const std::string& station) {
    // Takes the mean first and the deviations from it in a second pass. dsp_clock_mhz shows why:
    // its values lie near 3e8, their squares near 9e16, where neighbouring doubles are 16 apart,
    // while the deviations squared are about 0.06 to 1. A sum of squares would have lost them.
    MeasurementStats st;
    st.station = station;
    st.n = static_cast<int64_t>(values.size());
    if (values.empty()) return st;
    double sum = 0;
    st.min = st.max = values[0].value;
    for (const PageValue& v : values) {
        sum += v.value;
        st.min = std::min(st.min, v.value);
        st.max = std::max(st.max, v.value);
    }
    st.mean = sum / static_cast<double>(st.n);
    double squares = 0;
    for (const PageValue& v : values) squares += (v.value - st.mean) * (v.value - st.mean);
    // The deviation of a sample, divided by n - 1. A single value would divide by zero, so its
    // deviation is set to 0.
    st.sigma = st.n < 2 ? 0 : std::sqrt(squares / static_cast<double>(st.n - 1));
    return st;
}

// The store's answers against the fixture's, every page's query over a
// table of filters.  `ids`: the run's id by its index in the fixture.
void expect_pages(Store& store, const std::vector<PageRun>& runs, const std::vector<int64_t>& ids) {
    // No bounds, a single day, an open end, and a month without runs, for which the answers must
    // come out empty instead of failing.
    const std::vector<PageRange> ranges = {
        {"", ""}, {"2026-12-02", "2026-12-02"}, {"2026-12-02", ""}, {"2026-11-01", "2026-11-30"}};
    for (const PageRange& range : ranges) {
        SCOPED_TRACE("from '" + range.from + "' to '" + range.to + "'");
        for (const std::string station : {"", "pc01", "pc02", "pc09"})
            EXPECT_EQ(text_of(store.outcomes(range.from, range.to, station)),
                      text_of(outcomes_of(runs, range, station)))
                << "outcomes at '" << station << "'";
        for (bool per_station : {false, true})
            EXPECT_EQ(text_of(store.failures(range.from, range.to, per_station)),
                      text_of(failures_of(runs, range, per_station)))
                << "failures, per station " << per_station;
        for (const std::string name : {"host_port_write", "dsp_clock_mhz", "fft_cycles", "no_such"})
            for (const std::string station : {"", "pc02"})
                for (int max_points : {100, 2}) {
                    SCOPED_TRACE(name + " at '" + station + "', " + std::to_string(max_points) + " points");
                    // Asked once with room for every value and once for two points, so that what
                    // depends on the limit (the points) is told from what must not (the total, the
                    // limits and the figures).
                    const MeasurementSeries got =
                        store.measurement(name, range.from, range.to, station, max_points);
                    const std::vector<PageValue> values = values_of(runs, name, range, station);
                    EXPECT_EQ(got.name, name);
                    // The units belong to the name and not to the range: they are expected even
                    // for the month without runs, and for fft_cycles, which has no value anywhere.
                    // Only a name that was not stored has none.
                    EXPECT_EQ(got.units, name == "host_port_write" ? "MB/s"
                                         : name == "dsp_clock_mhz" ? "MHz"
                                         : name == "fft_cycles"    ? "cycles"
                                                                   : "");
                    EXPECT_EQ(got.total, static_cast<int64_t>(values.size()));
                    // The newest points, oldest first.
                    std::string expected_points, got_points;
                    // Starts where the newest max_points values begin. Over the whole range
                    // host_port_write has 11 values, so with 2 points this starts at 9 and leaves
                    // the 28.0 of 09:00 and the 27.5 of 10:00 on the 3rd, still oldest first.
                    for (size_t i =
                             values.size() > static_cast<size_t>(max_points) ? values.size() - max_points : 0;
                         i < values.size(); ++i) {
                        const PageValue& v = values[i];
                        const PageRun& r = runs[v.run];
                        expected_points +=
                            std::to_string(ids[v.run]) + " " + r.start + " " + r.station + " " + r.serial +
                            " " + std::to_string(v.value) + " " +
                            (v.min ? std::to_string(*v.min) + ".." + std::to_string(*v.max) +
                                         (v.value >= *v.min && v.value <= *v.max ? " within" : " outside")
                                   : "-") +
                            "\n";
                    }
                    for (const MeasurementPoint& p : got.points)
                        got_points +=
                            std::to_string(p.run_id) + " " + p.start_time + " " + p.station + " " + p.serial +
                            " " + std::to_string(p.value) + " " +
                            (p.min ? std::to_string(*p.min) + ".." + std::to_string(p.max.value_or(-1)) +
                                         (p.within_limits == true ? " within" : " outside")
                                   : "-") +
                            "\n";
                    EXPECT_EQ(got_points, expected_points);
                    // The limits of the newest value judged.
                    std::optional<double> min, max;
                    // Values are in time order, so the last one with limits wins. Over the whole
                    // range the newest value, 27.5, has none, and the limits come from the 28.0
                    // before it.
                    for (const PageValue& v : values)
                        if (v.min) min = v.min, max = v.max;
                    EXPECT_EQ(got.min, min);
                    EXPECT_EQ(got.max, max);
                    // The range's figures, then each station's.
                    std::vector<MeasurementStats> expected = {stats_of(values, "")};
                    for (const std::string at : {"pc01", "pc02"}) {
                        if (!station.empty() && at != station) continue;
                        std::vector<PageValue> theirs;
                        for (const PageValue& v : values)
                            if (runs[v.run].station == at) theirs.push_back(v);
                        if (!theirs.empty()) expected.push_back(stats_of(theirs, at));
                    }
                    // A name that was not stored has no rows at all, while a known name without
                    // values in the range still has its first row, with n = 0. The size is
                    // asserted next because the loop goes by index into both lists.
                    if (got.units.empty()) expected.clear();
                    ASSERT_EQ(got.stats.size(), expected.size());
                    for (size_t i = 0; i < expected.size(); ++i) {
                        const MeasurementStats &g = got.stats[i], &e = expected[i];
                        EXPECT_EQ(g.station, e.station);
                        EXPECT_EQ(g.n, e.n) << e.station;
                        // The allowance grows with the value: for a mean near 3e8 it is about
                        // 3e-4, for small ones 1e-12. Minimum and maximum are picked from the
                        // values and not computed, so they are compared exactly.
                        const double near = 1e-12 * std::max(1.0, std::abs(e.mean));
                        EXPECT_NEAR(g.mean, e.mean, near) << e.station;
                        EXPECT_NEAR(g.sigma, e.sigma, 1e-6 * std::max(1.0, e.sigma)) << e.station;
                        EXPECT_EQ(g.min, e.min) << e.station;
                        EXPECT_EQ(g.max, e.max) << e.station;
                    }
                }
    }
    EXPECT_EQ(store.measurement_names(),
              (std::vector<std::string>{"dsp_clock_mhz", "fft_cycles", "host_port_write"}));

    // Each station's last delivery (by arrival, then the later added), and
    // its day.
    const std::string today = "2026-12-03";
    // Works out to two runs today with one pass at each station. pc01 has two units, 00003 and
    // 00004, of which 00004 passed first; pc02 has one, 00004, which failed there. A board's first
    // run is its first at that station.
    std::string expected;
    for (const std::string at : {"pc01", "pc02"}) {
        std::optional<size_t> last;
        // The >= lets the later added win among equal arrivals. pc02's last two arrived at the
        // same second: the second of them is its last delivery, and as it carries no waiting count
        // the answer is none, not the 4 of the one before.
        for (size_t i = 0; i < runs.size(); ++i)
            if (runs[i].station == at && (!last || runs[i].arrived >= runs[*last].arrived)) last = i;
        std::vector<PageRun> theirs;
        for (const PageRun& r : runs)
            if (r.station == at) theirs.push_back(r);
        const std::vector<OutcomeDay> days = outcomes_of(theirs, {today, today}, at);
        // They stay 0 if the station had no run on that day. The range is one day long, so the
        // loop below meets one entry at most.
        int64_t runs_today = 0, pass_today = 0, units_today = 0;
        for (const OutcomeDay& d : days) {
            runs_today = d.pass_runs + d.fail_runs + d.aborted_runs;
            pass_today = d.pass_runs;
            units_today = d.final_pass + d.final_fail + d.final_aborted;
        }
        // First passes: the boards first tested there today whose first run passed.
        int64_t first_today = 0;
        std::map<std::string, const PageRun*> first;
        // Only an earlier start replaces the run kept, so of two with the same start the one added
        // first stays the first.
        for (const PageRun& r : theirs)
            if (!r.serial.empty() && (!first.count(r.serial) || r.start < first[r.serial]->start))
                first[r.serial] = &r;
        for (const auto& [serial, r] : first)
            first_today += r->start.substr(0, 10) == today && r->outcome == "PASS";
        const PageRun& l = runs[*last];
        expected += at + " " + l.arrived + " " + l.start + " runs " + std::to_string(runs_today) + "/" +
                    std::to_string(pass_today) + " units " + std::to_string(units_today) + "/" +
                    std::to_string(first_today) + " waiting " +
                    (l.waiting ? std::to_string(*l.waiting) : "-") + "\n";
    }
    std::string got;
    for (const StationRow& st : store.stations(today))
        got += st.station + " " + st.last_arrival + " " + st.last_start + " runs " +
               std::to_string(st.runs_today) + "/" + std::to_string(st.pass_runs_today) + " units " +
               std::to_string(st.units_today) + "/" + std::to_string(st.first_pass_today) + " waiting " +
               (st.waiting ? std::to_string(*st.waiting) : "-") + "\n";
    EXPECT_EQ(got, expected);
}

// How the database came to hold the fixture: added at the latest version
// (the values in the queue, or moved to the points' index every few runs,
// or all the runs in one batch that writes its values into the index
// itself), or at an older version and brought up by the migrations.
struct PageWay {
    // One way to fill the database. The ways end in the same runs and must give the same pages, so
    // a difference points to the way named in the trace.
    const char* name;
    int version;  // -1: the latest
    // The fixture has 12 runs: at 1000 nothing is moved and the values are read from the queue, at
    // 3 they are moved several times along the way.
    int64_t fold_every;
    bool one_batch = false;
};

TEST_P(StoreTest, PagesAnswerWhatTheRunsSayHoweverTheyCame) {
    const std::vector<PageRun>& runs = page_runs();
    for (const PageWay way :
         {PageWay{"latest, the points queued", -1, 1000}, PageWay{"latest, folded", -1, 3},
          PageWay{"latest, one batch, the points at once", -1, 1000, true}, PageWay{"from version 3", 3, 3},
          PageWay{"from version 2", 2, 3}, PageWay{"from version 1", 1, 3}}) {
        SCOPED_TRACE(way.name);
        // A database for each way, apart from the one the test's fixture made; a shared one would
        // answer the second way's runs as already there.
        floortest::TestDatabase db(GetParam(), "floor_pages");
        Database kind = database(db.url());
        kind.fold_points_every = way.fold_every;
        // Sets the threshold to 1, so that a batch of 12 runs takes the path that writes its
        // values straight into the index.
        if (way.one_batch) kind.points_at_once_from = 1;
        std::vector<int64_t> ids;
        {
            // Closed at the end of this block. The store opened after it has no version given, and
            // that opening is what brings an older database up.
            auto store = make_sql_store(kind, way.version);
            if (way.one_batch) {
                std::vector<NewRun> batch;
                for (const PageRun& r : runs) batch.push_back(make_page_run(r));
                for (const BatchAdded& b : store->add_runs(batch)) ids.push_back(b.added.id);
            } else {
                for (const PageRun& r : runs) ids.push_back(store->add_run(make_page_run(r)).id);
            }
        }
        auto store = make_sql_store(kind);
        // The same runs again, from elsewhere: counted once.
        for (size_t i = 0; i < runs.size(); ++i) {
            NewRun again = make_page_run(runs[i]);
            // No run of the fixture is from pc09, so a repeat that was counted after all would
            // show: expect_pages expects no outcomes at pc09 and no row for it among the stations.
            again.station = "pc09";
            again.arrived_at = "2027-01-01T00:00:00Z";
            const Added added = store->add_run(again);
            EXPECT_FALSE(added.added);
            EXPECT_EQ(added.id, ids[i]);
        }
        expect_pages(*store, runs, ids);
    }
}

// The database is made at the latest version and closed, then a row for one version more is
// written by hand, as a later program would have left it. The refusal must not be marked as
// passing, since trying again cannot help.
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
    // In the order made: the healthy run first, then the one with the fault, which the import test
    // below relies on.
    std::vector<std::pair<std::string, std::string>> logs;  // protocol, screen
};

// A static local, so the utility runs when a test first asks, and once for both databases. The
// logs are held in memory, and each run's folder is removed as soon as they are read.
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

// A batch is stored as its runs one at a time would be: two copies of one
// run inside it are one run, a run there already is answered so, and a
// board's runs in it (out of time order, at two stations) are tallied
// exactly.
TEST_P(StoreTest, ABatchCountsEachRunOnceAndTalliesAsOneByOne) {
    auto store = open();
    const NewRun before = make_run({"00007", "2026-12-11T09:00:00", "FAIL", "pc02"});
    ASSERT_TRUE(store->add_run(before).added);
    // 00042's runs are out of time order and at two stations, and 00007 has a run stored before
    // the batch, so the tallies must both order the batch's runs and join them to what is there.
    std::vector<MadeUpRun> made = {{"00042", "2026-12-17T08:05:09", "FAIL", "pc01"},
                                   {"00042", "2026-12-16T08:05:09", "PASS", "pc02"},
                                   {"00007", "2026-12-12T10:00:00", "PASS", "pc01"},
                                   {"00042", "2026-12-18T08:05:09", "PASS", "pc01"},
                                   {"", "2026-12-17T09:00:00", "ABORTED", "pc01"}};
    std::vector<NewRun> batch;
    for (const MadeUpRun& m : made) batch.push_back(make_run(m));
    batch.insert(batch.begin() + 2, batch[0]);  // a copy of the batch's first run
    batch.push_back(before);                    // a run stored already
    const std::vector<BatchAdded> got = store->add_runs(batch);
    ASSERT_EQ(got.size(), batch.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FALSE(got[i].error) << i << ": " << got[i].error->what();
    // In the batch as it now stands, the copy sits at 2 and the run stored before at 6; the other
    // five are new. Together with the one stored first this makes six runs.
    const std::vector<bool> added = {true, true, false, true, true, true, false};
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].added.added, added[i]) << i;
    EXPECT_EQ(got[2].added.id, got[0].added.id);
    EXPECT_EQ(got[2].added.outcome, "FAIL");
    EXPECT_EQ(count("runs"), 6);
    EXPECT_EQ(count("phases"), 6 * kPhasesARun);

    // Put at the front because it was stored first, and yield_of takes the list to be in order of
    // arrival.
    made.insert(made.begin(), {"00007", "2026-12-11T09:00:00", "FAIL", "pc02"});
    for (const std::string station : {"", "pc01", "pc02"})
        EXPECT_EQ(text_of(store->yield("", "", station)), text_of(yield_of(made, station))) << station;
    const auto unit = store->unit("00042");
    ASSERT_EQ(unit.size(), 3u);
    EXPECT_EQ(unit[0].start_time, "2026-12-16T08:05:09");
    EXPECT_EQ(unit[2].attempt, 3);
    int64_t fail_runs = 0;
    for (const OutcomeDay& d : store->outcomes("", "", "")) fail_runs += d.fail_runs;
    EXPECT_EQ(fail_runs, 2);
    int64_t failed = 0;
    for (const FailureCount& f : store->failures("", "", false)) failed += f.runs;
    EXPECT_EQ(failed, 3);  // the two FAIL and the ABORTED, the copy not again
    // Each station's last delivery: all arrived at one moment, so the run
    // added last (pc01: the batch's last new run; pc02: its only one).
    const auto stations = store->stations("2026-12-17");
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[0].last_start, "2026-12-17T09:00:00");
    EXPECT_EQ(stations[1].last_start, "2026-12-16T08:05:09");
}

// A batch longer than a statement's rows (296 runs new to the batch:
// statements of 256, 32 and 8 rows) is stored as one by one too: copies of a run and runs there
// already on both sides of the statements' borders, a board's runs spread
// over all of them; the runs new to the store get their ids in the
// batch's order.
TEST_P(StoreTest, ABatchLongerThanAStatementIsAnsweredAndTalliedAsOneByOne) {
    auto store = open();
    std::vector<MadeUpRun> made;
    for (int i = 0; i < 300; ++i) {
        char when[32];
        // Hour and minute together give back i (299 becomes 12:59), so no two of the 300 runs
        // start at the same moment and no tie depends on the order added. The day changes with i %
        // 5, so the batch is far from time order.
        std::snprintf(when, sizeof when, "2026-12-%02dT%02d:%02d:%02d", 10 + i % 5, 8 + i / 60 % 10, i % 60,
                      i % 7);
        made.push_back({"b" + std::to_string(i % 40), when, i % 3 ? "PASS" : i % 2 ? "FAIL" : "ABORTED",
                        "pc0" + std::to_string(i % 3), std::to_string(i)});
    }
    std::vector<NewRun> batch;
    for (const MadeUpRun& m : made) batch.push_back(make_run(m));
    // Stored one by one beforehand: a run near the start, the two on either side of 256, and the
    // last of the batch.
    for (size_t i : {5u, 255u, 256u, 299u}) ASSERT_TRUE(store->add_run(batch[i]).added);
    std::vector<bool> added(batch.size(), true);
    for (size_t i : {5u, 255u, 256u, 299u}) added[i] = false;
    // Copies: the run at 10 put first too (10 is its copy then), and again
    // at 260; 250's at 257; 256's (there already) at 290.
    for (auto [copy, of] : std::vector<std::pair<size_t, size_t>>{{0, 10}, {260, 0}, {257, 250}, {290, 256}}) {
        // The pairs are taken in this order on purpose: 0 has become the run of 10 before 260 is
        // copied from 0, so that run is in the batch three times. made is changed along with it to
        // keep describing the same batch.
        batch[copy] = batch[of];
        made[copy] = made[of];
    }
    // The copy met first is the one added: 0 stays true, while 10 and 260 are answered with its
    // id. 290 repeats a run that was stored before the batch.
    for (size_t i : {10u, 260u, 257u, 290u}) added[i] = false;
    const std::vector<BatchAdded> got = store->add_runs(batch);
    ASSERT_EQ(got.size(), batch.size());
    int64_t last_id = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_FALSE(got[i].error) << i << ": " << got[i].error->what();
        EXPECT_EQ(got[i].added.added, added[i]) << i;
        // Runs answered as already there have ids from elsewhere in the order, so the rising ids
        // are asked only of those added now.
        if (!added[i]) continue;
        EXPECT_GT(got[i].added.id, last_id) << i;
        last_id = got[i].added.id;
    }
    EXPECT_EQ(got[10].added.id, got[0].added.id);
    EXPECT_EQ(got[260].added.id, got[0].added.id);  // a statement later
    EXPECT_EQ(got[257].added.id, got[250].added.id);
    EXPECT_EQ(got[290].added.id, got[256].added.id);  // a run there already, and its copy
    EXPECT_EQ(got[260].added.outcome, made[10].outcome);

    std::vector<MadeUpRun> stored;  // each run once, in the order added
    for (size_t i : {5u, 255u, 256u, 299u}) stored.push_back(made[i]);
    // The salt is the number a run was made with, so copies share it and it serves as the run's
    // identity here. With four of the 300 overwritten by copies, 296 runs remain, the four stored
    // first included.
    std::set<std::string> seen = {made[5].salt, made[255].salt, made[256].salt, made[299].salt};
    for (const MadeUpRun& m : made)
        if (seen.insert(m.salt).second) stored.push_back(m);
    EXPECT_EQ(count("runs"), static_cast<int64_t>(stored.size()));
    EXPECT_EQ(count("run_files"), static_cast<int64_t>(stored.size()));
    EXPECT_EQ(count("phases"), kPhasesARun * static_cast<int64_t>(stored.size()));
    for (const std::string station : {"", "pc00", "pc01", "pc02"})
        EXPECT_EQ(text_of(store->yield("", "", station)), text_of(yield_of(stored, station))) << station;
    // b0 lost a run to the copy at 0; b10 has the run that is in the batch three times and lost
    // the one at 290; b39 is untouched. Each must come to seven runs.
    for (const std::string serial : {"b0", "b10", "b39"}) {
        std::vector<std::string> starts;
        for (const MadeUpRun& m : stored)
            if (m.serial == serial) starts.push_back(m.start);
        std::sort(starts.begin(), starts.end());
        const auto unit = store->unit(serial);
        ASSERT_EQ(unit.size(), starts.size()) << serial;
        for (size_t i = 0; i < unit.size(); ++i) EXPECT_EQ(unit[i].start_time, starts[i]) << serial << " " << i;
        EXPECT_EQ(as_int(sql("SELECT runs FROM units WHERE scope = 0 AND serial = ?", {Value::text(serial)})
                             .at(0)
                             .at(0)),
                  static_cast<int64_t>(starts.size()));
    }
}

// A run the database refuses inside a batch changes nothing and takes no
// other run of the batch with it.
TEST_P(StoreTest, ARunTheDatabaseRefusesInABatchTakesNoOtherWithIt) {
    auto store = open();
    {
        auto s = session();
        // The trigger is put in over a connection of the test's own, after the store has made the
        // tables, and must be committed before the batch for the store's connection to meet it.
        s->begin_write();
        if (GetParam() == Backend::sqlite) {
            s->script(
                "CREATE TRIGGER refuse_run BEFORE INSERT ON runs WHEN NEW.serial = 'refused' BEGIN "
                "SELECT RAISE(ABORT, 'refused by the test'); END");
        } else {
            s->script(
                "CREATE FUNCTION refuse_run() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.serial = "
                "'refused' THEN RAISE EXCEPTION 'refused by the test'; END IF; RETURN NEW; END $$");
            s->script(
                "CREATE TRIGGER refuse_run BEFORE INSERT ON runs FOR EACH ROW EXECUTE FUNCTION refuse_run()");
        }
        s->commit();
    }
    const std::vector<NewRun> batch = {make_run({"00001", "2026-12-17T08:00:00"}),
                                       make_run({"refused", "2026-12-17T08:01:00"}),
                                       make_run({"00002", "2026-12-17T08:02:00", "FAIL"})};
    const std::vector<BatchAdded> got = store->add_runs(batch);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_FALSE(got[0].error);
    EXPECT_TRUE(got[0].added.added);
    // Asserted, since the error is read on the next lines. It is not a passing one: the trigger
    // would refuse the run again, and for SQLite it is none of the kinds (full, failing, locked,
    // out of memory) that trying again may cure.
    ASSERT_TRUE(got[1].error);
    EXPECT_FALSE(got[1].error->passing);
    EXPECT_NE(std::string(got[1].error->what()).find("refused by the test"), std::string::npos)
        << got[1].error->what();
    EXPECT_FALSE(got[2].error);
    EXPECT_TRUE(got[2].added.added);
    // Nothing of the refused run may be left in any table or tally: counting phases, files, runs
    // and units apart shows a part that was written and not taken back.
    EXPECT_EQ(count("runs"), 2);
    EXPECT_EQ(count("phases"), 2 * kPhasesARun);
    EXPECT_EQ(count("run_files"), 2);
    const auto y = store->yield("", "", "");
    ASSERT_EQ(y.size(), 1u);
    EXPECT_EQ(y[0].runs, 2);
    EXPECT_EQ(y[0].units, 2);
    EXPECT_TRUE(store->unit("refused").empty());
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
    // The station and duration come from this file. The old folder below has none, so its run must
    // be stored with no station.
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
    // The callback is called once for each run found, so a long import can show where it is.
    EXPECT_EQ(progress.size(), 2u);
    EXPECT_TRUE(first.remarks.empty());

    // The same folder again: both runs are found and read, and both are recognised by their logs.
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
        // Read from the table itself and compared with the identity of the logs as stored: if the
        // import changed so much as a line end, a later upload of the same run would be taken for
        // a new one.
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
    // Half a protocol is still a run, one that ended early, and being different bytes it has an
    // identity of its own. The file in junk is no run at all.
    write_bytes(archive / "zz" / "protocol.log", real.logs[0].first.substr(0, real.logs[0].first.size() / 2));
    write_bytes(archive / "zz" / "screen.log", real.logs[0].second);
    // A second copy of a run, taken in the same batch as the first.
    write_bytes(archive / "copy" / "protoc1.log", real.logs[0].first);
    write_bytes(archive / "copy" / "screen1.log", real.logs[0].second);
    ImportOptions named;
    named.station = "pc09";
    const ImportReport third = import_runs(*store, {archive}, named);
    // The five are the two from before, the junk, the cut log and the copy. The first two and the
    // copy are there already, the junk is refused and the cut log is added: 3 + 1 + 1.
    EXPECT_EQ(third.counts.found, 5);
    EXPECT_EQ(third.counts.already, 3);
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
    // The failing half runs in a child process, because a hard file size limit cannot be raised
    // again by an ordinary process and would weigh on all tests after this one.
    const fs::path dir = fs::temp_directory_path() / ("floor-full-" + unique_name());
    fs::create_directories(dir);
    const std::string db = (dir / "floor.db").string();
    // Opened and closed in one statement. No SQLite connection, nor the checkpointer's thread, is
    // then alive at the fork: a connection must not be carried over a fork, and threads do not
    // come along.
    open_store(db);  // the schema, before the disk fills
    const fs::path result = dir / "result";
    const pid_t child = fork();
    if (child == 0) {
        // By default a write past the limit kills the process with this signal. Ignored, the write
        // fails with EFBIG instead, which SQLite passes on as an I/O error and SqliteSession::fail
        // reports as a full disk.
        signal(SIGXFSZ, SIG_IGN);
        // 1 MiB a file. The runs below carry 100,000 random bytes each, which do not compress, so
        // ten of them at most fit into one file: the limit is met long before the 100 tried, and
        // after at least one run.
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
            // One line for the parent: how many runs were answered as added, the kind of the end,
            // and the message. The count goes up only after add_run has returned, so it leaves out
            // the run that failed.
            out << added << " " << (e.passing ? "passing" : "lasting") << " " << e.what() << "\n";
        } catch (const std::exception& e) {
            out << added << " other " << e.what() << "\n";
        }
        // _exit skips destructors and exit handlers, so the line must be written out first. It is
        // needed because a plain return or exit would carry on the parent's test program in the
        // child.
        out.close();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    std::ifstream in(result);
    // Stays -1, with an empty kind, if the child left nothing to read, so the checks below fail
    // instead of passing on a lucky zero.
    int added = -1;
    std::string kind, message;
    in >> added >> kind;
    std::getline(in, message);
    EXPECT_EQ(kind, "passing") << message;
    EXPECT_GT(added, 0);
    EXPECT_NE(message.find("disk is full"), std::string::npos) << message;
    EXPECT_NE(message.find(db), std::string::npos) << message;

    // The parent has no limit on its files, so this is the state once the disk has space again:
    // the database opens, and what the child committed to the WAL is found.
    auto store = open_store(db);
    auto s = sqlite_database(db).open();
    s->begin_read();
    EXPECT_EQ(as_text(s->query("PRAGMA integrity_check").at(0).at(0)), "ok");
    // Exactly as many as were answered: fewer would mean a run lost after its answer, more a run
    // kept though its add had failed. Files and phases are counted too, to find a run stored by
    // half.
    EXPECT_EQ(as_int(s->query("SELECT COUNT(*) FROM runs")[0][0]), added);
    EXPECT_EQ(as_int(s->query("SELECT COUNT(*) FROM run_files")[0][0]), added);
    EXPECT_EQ(as_int(s->query("SELECT COUNT(*) FROM phases")[0][0]), kPhasesARun * added);
    s->commit();
    EXPECT_EQ(store->unit("00042").size(), static_cast<size_t>(added));
    // A sound database also takes new runs, so the failure has left no lock and no half
    // transaction in the way.
    EXPECT_TRUE(store->add_run(make_run({"00043", "2026-12-18T08:00:00"})).added);
    fs::remove_all(dir);
}

}  // namespace
