// floor_upload_benchmark --port PORT --token TOKEN [--station NAME] [--stations N] [--runs N] [--first-serial
// N]
//
// Simulated stations delivering at once to a running ktr620floor on the
// loopback interface: each station a thread, each run a connection of its
// own (as a station delivers), every run a distinct pair of logs.
// Reports runs per second and the answer times (median, 99th percentile,
// longest); no pass or fail on time (scripts/floor-upload-benchmark.sh).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "delivery/upload.h"
#include "floor/test_logs.h"

// Exits with 1 when any upload was answered otherwise than 201 or not at all, so a script can tell
// a broken run from a slow one.
int main(int argc, char** argv) {
    CLI::App app{"simulated stations uploading runs to ktr620floor at once"};
    int port = 0, stations = 50, runs = 20;
    long first_serial = 1;
    std::string token, station = "bench";
    app.add_option("--port", port, "the server's port on 127.0.0.1")->required();
    app.add_option("--token", token, "the station's token")->required();
    app.add_option("--station", station, "the station its token is of");
    app.add_option("--stations", stations, "stations uploading at once");
    app.add_option("--runs", runs, "runs each station delivers");
    app.add_option("--first-serial", first_serial, "the first board's serial (each run has its own)");
    CLI11_PARSE(app, argc, argv);

    // Serialised once, and the same text goes with every run; the logs alone make the runs
    // distinct.
    delivery::StationFacts facts;
    facts.station = station;
    facts.process_start = "2026-12-01T08:00:00";
    facts.process_end = "2026-12-01T08:01:00";
    facts.duration_s = 60;
    facts.utility_sha256 = std::string(64, '0');
    facts.exit_code = 0;
    const std::string facts_json = delivery::to_json(facts).dump();

    // The runs are made before the clock starts.
    std::vector<std::vector<floortest::Logs>> logs(static_cast<size_t>(stations));
    for (int s = 0; s < stations; ++s)
        for (int i = 0; i < runs; ++i) {
            // Gives each station a block of serials of its own: with the defaults, station 2's run
            // 3 has 1 + 2 * 20 + 3 = 44, and the last of all is 1 + 49 * 20 + 19 = 1000.
            const long serial = first_serial + static_cast<long>(s) * runs + i;
            // The remainder keeps the moment within the 28 days short_run takes. Runs 0, 4, 8 and
            // so on are made as failed, 5 of the default 20.
            logs[static_cast<size_t>(s)].push_back(
                floortest::short_run(serial, serial % (28 * 86400), i % 4 != 0));
        }

    using Clock = std::chrono::steady_clock;
    // Sized before the threads start, and each thread appends to its own element, so no lock is
    // needed; main reads them after the joins.
    std::vector<std::vector<double>> times(static_cast<size_t>(stations));
    std::atomic<int> errors{0}, ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // s is captured by value because the loop changes it while the threads run; the rest is shared
    // by reference and outlives them through the joins.
    for (int s = 0; s < stations; ++s)
        threads.emplace_back([&, s] {
            // Reports itself started, then spins until main opens the gate, so that creating the
            // threads does not spread out the first uploads.
            ++ready;
            while (!go) std::this_thread::yield();
            for (const floortest::Logs& l : logs[static_cast<size_t>(s)]) {
                const httplib::MultipartFormDataItems form = {
                    {delivery::kProtocolField, l.protocol, "protoc1.log", "application/octet-stream"},
                    {delivery::kScreenField, l.screen, "screen1.log", "application/octet-stream"},
                    {delivery::kStationField, facts_json, delivery::kStationFileName, "application/json"}};
                // The form is already built here, so the time covers the connection, the sending
                // and the wait for the answer.
                const auto begun = Clock::now();
                httplib::Client c("127.0.0.1", port);
                c.set_read_timeout(60, 0);
                auto r =
                    c.Post(delivery::kRunsPath, httplib::Headers{{"Authorization", "Bearer " + token}}, form);
                // Recorded before the answer is looked at, so failed uploads count in the times
                // and in the runs per second as well.
                times[static_cast<size_t>(s)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
                if (!r || r->status != 201) {
                    // The counter is shared by all threads: the first five failures are printed,
                    // later ones just counted.
                    if (errors++ < 5)
                        std::fprintf(stderr, "floor_upload_benchmark: %s\n",
                                     r ? (std::to_string(r->status) + " " + r->body).c_str()
                                       : httplib::to_string(r.error()).c_str());
                }
            }
        });
    while (ready < stations) std::this_thread::yield();
    // Taken before the gate opens, so no upload can begin ahead of the clock.
    const auto began = Clock::now();
    go = true;
    for (std::thread& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();

    std::vector<double> all;
    for (const auto& t : times) all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    // Picks an element without interpolating: of 20 times the median is index 10, the upper of the
    // middle two, and p99 is index 19 (19.8 cut), the longest. The min keeps q = 1 inside the
    // vector.
    const auto at = [&](double q) {
        return all.empty() ? 0.0 : all[std::min(all.size() - 1, size_t(q * all.size()))];
    };
    std::printf(
        "%d stations x %d runs: %zu uploads in %.2f s: %.0f runs/s; answer time median %.1f ms, p99 %.1f ms, "
        "longest %.1f ms; %d not answered 201\n",
        stations, runs, all.size(), seconds, static_cast<double>(all.size()) / seconds, at(0.5), at(0.99),
        all.empty() ? 0.0 : all.back(), errors.load());
    return errors > 0 ? 1 : 0;
}
