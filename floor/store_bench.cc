// How fast the store takes and answers runs: adds N made-up runs (ten
// phases, twenty measurements, logs of some 20 KB; a few thousand boards
// tested over a few months at four stations, about one in five retested),
// then times the floor's queries.  A tool for measuring, not a test:
//
//     floor_store_bench DB RUNS [THREADS]
//
// DB a file path (SQLite) or a postgresql:// URL; prints figures to
// standard output.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "delivery/sha256.h"
#include "floor/store.h"

namespace {

using namespace shopfloor;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

NewRun made_up(int64_t n) {
    std::mt19937 random(static_cast<uint32_t>(n));
    NewRun run;
    const int64_t board = n / 5 * 4 + (n % 5 == 4 ? n % 4 : n % 5);  // about one in five a retest
    char serial[32], start[64];
    std::snprintf(serial, sizeof serial, "%06lld", static_cast<long long>(board));
    const int64_t minute = n * 2;  // a run every two minutes
    std::snprintf(start, sizeof start, "2026-%02lld-%02lldT%02lld:%02lld:00",
                  static_cast<long long>(1 + minute / (60 * 24 * 28) % 12),
                  static_cast<long long>(1 + minute / (60 * 24) % 28),
                  static_cast<long long>(minute / 60 % 24), static_cast<long long>(minute % 60));
    run.protocol_log.reserve(20000);
    while (run.protocol_log.size() < 16000)
        run.protocol_log += "Тест памяти: прочитано " + std::to_string(random()) + "\r\n";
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: floor_store_bench DB RUNS [THREADS]\n");
        return 2;
    }
    const std::string db = argv[1];
    const int64_t runs = std::stoll(argv[2]);
    const int threads = argc > 3 ? std::stoi(argv[3]) : 1;
    try {
        auto store = open_store(db);
        std::atomic<int64_t> next{0};
        const int64_t written_before = bytes_written();
        const Clock::time_point t = Clock::now();
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([&] {
                for (int64_t n = next++; n < runs; n = next++) store->add_run(made_up(n));
            });
        for (auto& th : pool) th.join();
        const double took = seconds_since(t);
        const double written_kb = static_cast<double>(bytes_written() - written_before) / 1024;
        std::printf("add_run: %lld runs in %.1f s, %.0f runs/s (%d threads), %.0f KB written per run\n",
                    static_cast<long long>(runs), took, runs / took, threads, written_kb / runs);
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
        auto report = [](const char* what, const Timing& t) {
            std::printf("%s: p50 %.2f ms, p99 %.2f ms\n", what, t.p50, t.p99);
        };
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
    } catch (const std::exception& e) {
        std::fprintf(stderr, "floor_store_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
