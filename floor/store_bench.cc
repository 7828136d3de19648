// How fast the store takes and answers runs: adds N made-up runs (ten
// phases, twenty measurements, logs of some 15 KB as the simulator's runs
// write; a few thousand boards tested over a year at four stations, about
// one in five retested, and every 200th run one of a few boards sent back
// again and again, a hundred runs each), then times the floor's queries.
// A tool for measuring, not a test:
//
//     floor_store_bench DB RUNS [THREADS]      fill, then time the queries
//     floor_store_bench --fill DB RUNS [THREADS]
//     floor_store_bench --queries DB RUNS
//
// DB a file path (SQLite) or a postgresql:// URL; prints figures to
// standard output.  The fill of a SQLite file commits many runs at a time
// (each run's changes are the store's own, only the commits are fewer):
// a million runs in well under an hour.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "delivery/sha256.h"
#include "floor/store.h"
#include "floor/store_sql.h"

namespace {

using namespace shopfloor;
using Clock = std::chrono::steady_clock;

// Every kReworkEvery-th run is one of the boards sent back again and
// again, kReworkRuns runs each: R00000, R00001, ...
constexpr int64_t kReworkEvery = 200, kReworkRuns = 100;

std::string rework_serial(int64_t k) {
    char serial[32];
    std::snprintf(serial, sizeof serial, "R%05lld", static_cast<long long>(k));
    return serial;
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

NewRun made_up(int64_t n) {
    std::mt19937 random(static_cast<uint32_t>(n));
    NewRun run;
    const int64_t board = n / 5 * 4 + (n % 5 == 4 ? n % 4 : n % 5);  // about one in five a retest
    char serial[32], start[64];
    if (n % kReworkEvery == kReworkEvery - 1)
        std::snprintf(serial, sizeof serial, "%s", rework_serial(n / kReworkEvery / kReworkRuns).c_str());
    else
        std::snprintf(serial, sizeof serial, "%06lld", static_cast<long long>(board));
    const int64_t minute = n * 2;  // a run every two minutes
    std::snprintf(start, sizeof start, "2026-%02lld-%02lldT%02lld:%02lld:00",
                  static_cast<long long>(1 + minute / (60 * 24 * 28) % 12),
                  static_cast<long long>(1 + minute / (60 * 24) % 28),
                  static_cast<long long>(minute / 60 % 24), static_cast<long long>(minute % 60));
    run.protocol_log.reserve(12000);
    while (run.protocol_log.size() < 11000) {
        char line[96];
        std::snprintf(line, sizeof line, "Тест памяти: прочитано %u\r\n", static_cast<unsigned>(random()));
        run.protocol_log += line;
    }
    run.screen_log = run.protocol_log.substr(0, 4000) + std::to_string(n);
    run.protocol_log += std::to_string(n);
    run.identity = delivery::run_identity(run.protocol_log, run.screen_log);
    record::RunRecord& r = run.record;
    r.dut_id = serial;
    r.start_time = start;
    r.board_number = 1;
    r.result = random() % 10 ? record::Outcome::pass : record::Outcome::fail;
    r.verdict = record::VerdictKind::success;
    r.end = record::EndKind::verdict;
    r.error_count = 0;
    r.board = {{"name", "KTR620PBX"},
               {"version", "1.0"},
               {"serial", serial},
               {"pld_version", n % 7 ? "1.2.3" : "1.2.4"},  // now and then another
               {"bus", "3"},
               {"device", std::to_string(14 + n % 3)},
               {"controller_memory", "FEBFF000"},
               {"controller_io", "E800"},
               {"device_memory", "FE800000"},
               {"device_io", "D400"},
               {"irq", "10"},
               {"dsp_clock_mhz", "300"}};
    r.configuration = {{"dpram", "640 words"}, {"sdram_size", "64 MB"}, {"sdrcon", "0x3A"}, {"sdram_speed", "100"}};
    int m = 0;
    for (const std::string& name : record::phase_names()) {
        record::Phase p;
        p.name = name;
        p.result = record::PhaseOutcome::pass;
        for (int i = 0; i < 2; ++i) {
            record::Measurement x;
            x.name = "measurement_" + std::to_string(m);
            x.value = random() / 1e6;
            x.units = "MB/s";
            if (m < 4) {  // judged by limits
                x.min = 100;
                x.max = 4000;
                x.within_limits = x.value >= 100 && x.value <= 4000;
            }
            ++m;
            p.measurements.push_back(std::move(x));
        }
        r.phases.push_back(std::move(p));
    }
    if (r.result == record::Outcome::fail) {
        // A few failure modes, each with numbers of its own.
        static const struct {
            size_t phase;
            const char* text;
        } kModes[] = {
            {5, "### ОШИБКА памяти: адрес 0x%06X"},
            {5, "### ОШИБКА памяти: прочитано %u"},
            {6, "### ОШИБКА SDRAM: слово %u"},
            {7, "### ОШИБКА: слишком большое время выполнения: %u тактов"},
            {8, "### ОШИБКА линка %u"},
            {9, "### ОШИБКА ПЛИС: версия %u"},
        };
        const auto& mode = kModes[random() % std::size(kModes)];
        char text[128];
        std::snprintf(text, sizeof text, mode.text, static_cast<unsigned>(random() % 100000));
        record::Phase& p = r.phases[mode.phase];
        p.result = record::PhaseOutcome::fail;
        p.errors.push_back({text, {"protocol", 40}});
        r.failing_phase = p.name;
        r.first_failure = text;
    }
    run.station = "pc0" + std::to_string(n % 4);
    run.arrived_at = "2026-12-17T11:42:05Z";
    return run;
}

// The bytes this process has written so far (Linux: /proc/self/io), 0
// where that cannot be told: the database's writes (the SQLite file and
// its WAL), a figure the machine's load does not blur.
int64_t bytes_written() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

struct Timing {
    double p50 = 0, p99 = 0;
};

template <typename F>
Timing timed(int times, F&& f) {
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        const Clock::time_point t = Clock::now();
        f(i);
        ms.push_back(seconds_since(t) * 1000);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

// The fill's commits, fewer: every session of the SQLite store is
// wrapped, and a write transaction's commit is put off until
// `runs_per_commit` of them were asked for (the writer is one session,
// one thread at a time, under the store's lock).  A read commits as ever.
struct Batch {
    int runs_per_commit = 1;
    int pending = 0;
    Session* open = nullptr;  // the session whose write transaction is open
};

class BatchedSession : public Session {
public:
    BatchedSession(std::unique_ptr<Session> s, Batch& b) : s_(std::move(s)), b_(b) {}
    bool postgres() const override { return s_->postgres(); }
    void begin_write() override {
        writing_ = true;
        if (!sized_) {
            // The writer's indexes stay in its cache and its checkpoints
            // wait for no disk: the fill's time is the writing of the
            // runs, not the reading back of pages (a fill cut short is
            // made again, it needs no durability).
            s_->script("PRAGMA cache_size = -524288; PRAGMA synchronous = OFF");
            sized_ = true;
        }
        if (b_.open == this) return;
        s_->begin_write();
        b_.open = this;
    }
    void begin_read() override {
        writing_ = false;
        s_->begin_read();
    }
    void commit() override {
        if (writing_ && ++b_.pending < b_.runs_per_commit) return;
        flush();
    }
    void flush() {
        if (writing_) {
            b_.pending = 0;
            b_.open = nullptr;
        }
        s_->commit();
    }
    void rollback() noexcept override {
        if (writing_) {
            b_.pending = 0;
            b_.open = nullptr;
        }
        s_->rollback();
    }
    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params) override {
        return s_->query(sql, params);
    }
    void script(const std::string& sql) override { s_->script(sql); }
    bool usable() const override { return s_->usable(); }
    void begin_migration() override {
        writing_ = true;
        if (b_.open == this) return;
        s_->begin_migration();
        b_.open = this;
    }

private:
    std::unique_ptr<Session> s_;
    Batch& b_;
    bool writing_ = false, sized_ = false;
};

// Commits the write transaction left open, if any.
void commit_batch(Batch& b) {
    if (b.open) static_cast<BatchedSession*>(b.open)->flush();
    b.runs_per_commit = 1;
}

bool is_postgres(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

void fill(const std::string& db, int64_t runs, int threads) {
    Batch batch;
    std::unique_ptr<Store> store;
    if (is_postgres(db)) {
        store = open_store(db);
    } else {
        Database d = sqlite_database(db);
        d.open = [open = d.open, &batch] { return std::make_unique<BatchedSession>(open(), batch); };
        store = make_sql_store(std::move(d));
        batch.runs_per_commit = 500;
    }
    std::atomic<int64_t> next{0};
    const int64_t written_before = bytes_written();
    const Clock::time_point t = Clock::now();
    std::vector<std::thread> pool;
    std::atomic<bool> failed{false};
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            try {
                for (int64_t n = next++; n < runs && !failed; n = next++) {
                    store->add_run(made_up(n));
                    if (n % 100000 == 99999)
                        std::fprintf(stderr, "floor_store_bench: %lld runs, %.0f s\n",
                                     static_cast<long long>(n + 1), seconds_since(t));
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "floor_store_bench: %s\n", e.what());
                failed = true;
            }
        });
    for (auto& th : pool) th.join();
    if (failed) throw std::runtime_error("the fill failed (above)");
    commit_batch(batch);
    const double took = seconds_since(t);
    const double written_kb = static_cast<double>(bytes_written() - written_before) / 1024;
    std::printf("add_run: %lld runs in %.1f s, %.0f runs/s (%d threads, %s), %.0f KB written per run\n",
                static_cast<long long>(runs), took, static_cast<double>(runs) / took, threads,
                is_postgres(db) ? "a transaction a run" : "500 runs a transaction",
                written_kb / static_cast<double>(runs));
}

void report(const char* what, const Timing& t) {
    std::printf("%s: p50 %.2f ms, p99 %.2f ms\n", what, t.p50, t.p99);
}

void time_queries(const std::string& db, int64_t runs) {
    auto store = open_store(db);
    const Timing y = timed(50, [&](int) { store->yield("2026-01-01", "2026-01-31", ""); });
    std::printf("yield for a month: p50 %.2f ms, p99 %.2f ms\n", y.p50, y.p99);
    const Timing ys = timed(50, [&](int) { store->yield("2026-01-01", "2026-01-31", "pc01"); });
    std::printf("yield for a month at one station: p50 %.2f ms, p99 %.2f ms\n", ys.p50, ys.p99);
    const Timing u = timed(200, [&](int i) {
        char serial[32];
        std::snprintf(serial, sizeof serial, "%06lld",
                      static_cast<long long>(i * 37 % (runs * 4 / 5 + 1)));
        store->unit(serial);
    });
    std::printf("unit: p50 %.2f ms, p99 %.2f ms\n", u.p50, u.p99);
    const Timing l = timed(100, [&](int i) {
        RunFilter f;
        f.offset = i * 10;
        store->runs(f);
    });
    std::printf("runs, a page of 100 newest first: p50 %.2f ms, p99 %.2f ms\n", l.p50, l.p99);
    const Timing ls = timed(100, [&](int) {
        RunFilter f;
        f.station = "pc02";
        f.outcome = "FAIL";
        f.from = "2026-01-01";
        f.to = "2026-01-31";
        store->runs(f);
    });
    std::printf("runs of a station that failed in a month: p50 %.2f ms, p99 %.2f ms\n", ls.p50, ls.p99);

    // The pages' queries.
    report("outcomes for a month",
           timed(50, [&](int) { store->outcomes("2026-01-01", "2026-01-31", ""); }));
    report("outcomes for a year at one station",
           timed(50, [&](int) { store->outcomes("2026-01-01", "2026-12-31", "pc01"); }));
    report("failures for a month, per station too",
           timed(50, [&](int) { store->failures("2026-01-01", "2026-01-31", true); }));
    report("failures for a year, per station too",
           timed(50, [&](int) { store->failures("2026-01-01", "2026-12-31", true); }));
    report("measurement names", timed(50, [&](int) { store->measurement_names(); }));
    const Timing mm = timed(100, [&](int i) {
        store->measurement("measurement_" + std::to_string(i % 20), "2026-01-01", "2026-01-31", "", 1000);
    });
    report("a measurement for a month, 1000 points", mm);
    report("a measurement for a month at one station, 1000 points", timed(100, [&](int i) {
               store->measurement("measurement_" + std::to_string(i % 20), "2026-01-01", "2026-01-31",
                                  "pc0" + std::to_string(i % 4), 1000);
           }));
    report("a measurement for a year, 1000 points", timed(100, [&](int i) {
               store->measurement("measurement_" + std::to_string(i % 20), "2026-01-01", "2026-12-31", "",
                                  1000);
           }));
    report("a measurement for a year, 10000 points", timed(20, [&](int i) {
               store->measurement("measurement_" + std::to_string(i % 20), "2026-01-01", "2026-12-31", "",
                                  10000);
           }));
    report("stations", timed(50, [&](int) { store->stations("2026-01-15"); }));
    const int64_t rework_boards = std::max<int64_t>(1, runs / kReworkEvery / kReworkRuns);
    report("a board of 100 runs (unit)", timed(100, [&](int i) { store->unit(rework_serial(i % rework_boards)); }));
    report("a board's newest 50 runs' identification, one query", timed(100, [&](int i) {
               store->identification(rework_serial(i % rework_boards), 50);
           }));
    report("a run's record and its two logs", timed(200, [&](int i) {
               const int64_t id = 1 + (i * 7919) % runs;
               store->run(id);
               store->log(id, Log::protocol);
               store->log(id, Log::screen);
           }));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool do_fill = true, do_queries = true;
    if (!args.empty() && args[0] == "--fill") do_queries = false, args.erase(args.begin());
    else if (!args.empty() && args[0] == "--queries") do_fill = false, args.erase(args.begin());
    if (args.size() < 2) {
        std::fprintf(stderr,
                     "usage: floor_store_bench [--fill | --queries] DB RUNS [THREADS]\n"
                     "  DB a SQLite file or a postgresql:// URL; --queries times the queries of a database "
                     "filled before with as many RUNS\n");
        return 2;
    }
    const std::string db = args[0];
    const int64_t runs = std::stoll(args[1]);
    const int threads = args.size() > 2 ? std::stoi(args[2]) : 1;
    try {
        if (do_fill) fill(db, runs, threads);
        if (do_queries) time_queries(db, runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "floor_store_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
