// The floor's pages on a made-up floor, to look at them (in a browser, or
// headless Chromium's screenshots) without a database: the real server on
// the tests' store in memory, filled with four weeks of three stations'
// runs, failure modes and measurements.  Not a test; it serves until
// killed.
//
//   floor_pages_demo [PORT]     (default 8621; prints the address)
#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>

#include "floor/days.h"
#include "floor/fake_store.h"
#include "floor/server.h"
#include "floor/test_logs.h"
#include "record/reader.h"

namespace {

using namespace shopfloor;

void fill(floortest::FakeStore& store) {
    // The seed is fixed, so each start draws the same sequence. The daily figures and the
    // measurements share this one engine, so a draw added or removed early on shifts the values
    // made after it.
    std::mt19937 random(620);
    const char* const stations[] = {"pc07", "pc08", "pc11"};
    // Runs with their logs: boards 1201.., some failing, some retested.
    for (int i = 0; i < 60; ++i) {
        // Runs 3, 8, 13 and so on fail, 12 of the 60. The board number wraps at 45, so runs 45 to
        // 59 come back to boards 1201 to 1215 and give those fifteen a second run.
        const bool passed = i % 5 != 3;
        const floortest::Logs logs =
            floortest::short_run(1201 + i % 45, 3600L * 9 + 86400L * (i % 28) + 60L * i, passed);
        NewRun r;
        r.protocol_log = logs.protocol;
        r.screen_log = logs.screen;
        r.identity = std::to_string(i);
        // The record is parsed from the same two logs that are stored, so the phases and errors a
        // run's page shows agree with the log text below them.
        r.record = record::read_run_from_bytes(logs.protocol, logs.screen, "protoc1.log", "screen1.log");
        record::name_board(r.record, "protoc1.log");
        r.station = stations[i % 3];
        delivery::StationFacts f;
        f.station = r.station;
        f.operator_name = "Иванова";
        f.duration_s = 80 + i % 17;
        r.facts = f;
        // The day is 1 + i % 28, and the zero is put in front while i % 28 is under 9: 8 gives
        // "09", 9 gives "10".
        r.arrived_at =
            "2026-12-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28) + "T09:30:00Z";
        store.stored.push_back(std::move(r));
    }
    // The daily figures.
    for (const std::string& day : days_from_to("2026-11-29", "2026-12-28")) {
        if (day == "2026-12-06" || day == "2026-12-13" || day == "2026-12-20") continue;  // Sundays off
        // A day worked through: 50 units, 43 passing first time, so 7 * 3 / 4 = 5 more pass later
        // and final_pass is 48. With 8 retests and 1 aborted, runs is 58 and fail is 58 - 43 - 5 -
        // 1 = 9, which leaves 48 passing runs.
        const int64_t units = 40 + static_cast<int64_t>(random() % 30);
        const int64_t first = units - static_cast<int64_t>(random() % 9);
        const int64_t final_pass = first + (units - first) * 3 / 4;
        const int64_t aborted = static_cast<int64_t>(random() % 3);
        const int64_t retests = (units - first) + static_cast<int64_t>(random() % 3);
        const int64_t runs = units + retests;
        const int64_t fail = runs - first - (final_pass - first) - aborted;
        store.outcome_days.push_back(
            {day, runs - fail - aborted, fail, aborted, final_pass, units - final_pass - 1, 1});
        store.yield_days.push_back({day, runs, units, first, final_pass, retests});
    }
    // The loop appended its days behind the rows the store already held, so those are still the
    // first two. The 2 has to follow the number of rows the fake starts with.
    store.yield_days.erase(store.yield_days.begin(), store.yield_days.begin() + 2);  // the fake's own two
    const std::pair<const char*, const char*> modes[] = {
        {"sdram", "sdram: ### ОШИБКА: адрес #: # != #"},
        {"fft", "fft: fft_cycles above its max"},
        {"host_exchange", "host_exchange: host_port_write below its min"},
        {"internal_memory", "internal_memory: ### ОШИБКА ПАМЯТИ: адрес #h: записано #h, прочитано #h"},
        {"ext_links", "ext_links: ### ОШИБКА: нет связи по линку #"},
        {"identification", "identification: ### ОШИБКА: плата не найдена"},
        {"pld", "pld: ### ОШИБКА ПЛИС: версия #.#"},
        {"interrupts", "interrupts: ### ОШИБКА: прерывание # не пришло"},
        {"configuration", "configuration: ### SDRAM не найдена"},
        {"host_stream", "host_stream: stream_rate below its min"},
        {"fft", "fft: ### ОШИБКА ВЫЧИСЛЕНИЯ БПФ."},
        {"sdram", "sdram: sdram_size not measured"},
    };
    // Each mode gets two thirds of the one before, rounded down: 61, 40, 26, 17, 11 and so on. The
    // list therefore already runs from the most frequent mode to the least.
    int64_t n = 61;
    for (const auto& [phase, kind] : modes) {
        store.floor_failures.push_back({"", phase, kind, n});
        // A station's share is a third of n plus the last digit of its name, so that the stations
        // differ: for n = 61, pc07 gets 20 + 7 = 27, pc08 28 and pc11 21.
        for (const char* s : stations)
            store.station_failures.push_back({s, phase, kind, n / 3 + (s[3] - '0')});
        n = n * 2 / 3;
    }
    // The loop above pushed the stations interleaved, mode by mode. This groups them by station
    // with the highest count first; modes with equal counts may come in either order.
    std::sort(store.station_failures.begin(), store.station_failures.end(),
              [](const FailureCount& a, const FailureCount& b) {
                  return a.station != b.station ? a.station < b.station : a.runs > b.runs;
              });
    // Measurements.
    const struct {
        const char* name;
        const char* units;
        double mean, sigma;
        std::optional<double> min, max;
    } kinds[] = {{"fft_cycles", "cycles", 10650, 140, std::nullopt, 11000.0},
                 {"host_port_write", "MB/s", 41.5, 2.1, 35.0, 60.0},
                 {"dsp_clock_mhz", "MHz", 300, 0.4, 299.0, 301.0}};
    for (const auto& k : kinds) {
        MeasurementSeries m;
        m.name = k.name;
        m.units = k.units;
        m.min = k.min;
        m.max = k.max;
        std::normal_distribution<double> value(k.mean, k.sigma);
        std::map<std::string, std::vector<double>> by_station;
        std::vector<double> all;
        for (int i = 0; i < 300; ++i) {
            MeasurementPoint p;
            // The points refer to runs 1 to 60, the ones stored above, so that a point's link has
            // a run to open.
            p.run_id = 1 + i % 60;
            // Integer division spreads the 300 points over the four weeks: i = 0 falls on day 1
            // and i = 299 on 1 + 8372 / 300 = 28.
            const int day = 1 + i * 28 / 300;
            char start[32];
            std::snprintf(start, sizeof start, "2026-12-%02dT%02d:%02d:00", day, 8 + i % 9, i % 60);
            p.start_time = start;
            p.station = stations[i % 3];
            p.serial = "0" + std::to_string(1201 + i % 45);
            p.value = std::round(value(random) * 100) / 100;
            // One outlier per measurement, set before the limits are checked. For fft_cycles it is
            // 10650 + 700 = 11350, above the maximum of 11000; for host_port_write it is 52, still
            // within 35 to 60 but five sigma from the mean.
            if (i == 211) p.value = k.mean + 5 * k.sigma;
            p.min = k.min;
            p.max = k.max;
            p.within_limits = !((k.min && p.value < *k.min) || (k.max && p.value > *k.max));
            by_station[p.station].push_back(p.value);
            all.push_back(p.value);
            m.points.push_back(p);
        }
        m.total = 1240;
        // Needs at least two values: front() requires one, and the sample sigma divides by n - 1.
        // Each station has 100 here. The deviations need the finished mean, hence the second pass.
        const auto stats = [](const std::string& station, const std::vector<double>& v) {
            MeasurementStats s;
            s.station = station;
            s.n = static_cast<int64_t>(v.size());
            double sum = 0;
            s.min = v.front(), s.max = v.front();
            for (double x : v) sum += x, s.min = std::min(s.min, x), s.max = std::max(s.max, x);
            s.mean = sum / double(v.size());
            double ss = 0;
            for (double x : v) ss += (x - s.mean) * (x - s.mean);
            s.sigma = std::sqrt(ss / double(v.size() - 1));
            return s;
        };
        // The empty station name stands for the whole floor and comes first; the map then yields
        // the stations in order of name.
        m.stats.push_back(stats("", all));
        for (const auto& [station, v] : by_station) m.stats.push_back(stats(station, v));
        store.series[k.name] = m;
    }
    store.station_rows = {
        {"pc07", "2026-12-28T15:52:10Z", "2026-12-28T18:49:30", 31, 28, 24, 22, 0},
        {"pc08", "2026-12-28T15:41:00Z", "2026-12-28T18:38:02", 27, 23, 21, 18, std::nullopt},
        {"pc11", "2026-12-28T11:02:44Z", "2026-12-28T14:00:15", 9, 6, 8, 5, 3}};
}

}  // namespace

int main(int argc, char** argv) {
    const int port = argc > 1 ? std::atoi(argv[1]) : 8621;
    floortest::FakeStore store;
    fill(store);
    ServerSettings settings;
    settings.threads = 8;
    // The clock stands still at the last day that fill() makes, so the pages' default range of 30
    // days, 29 November to 28 December, covers the daily figures.
    settings.now = [] {
        return std::chrono::sys_days{std::chrono::year{2026} / 12 / 28} + std::chrono::hours{16};
    };
    Server server(store, Tokens::parse("[stations]\ndemo = \"demo-token\"\n", "demo"), settings);
    // Binding comes before the printing because run() does not return while the server serves, and
    // because the address shown must carry the port bind() reports.
    const int bound = server.bind("127.0.0.1", port);
    std::cout << "floor_pages_demo: http://127.0.0.1:" << bound << "/ (a made-up floor; today 2026-12-28)"
              << std::endl;
    server.run();
}
