// How fast the floor's pages and queries answer over HTTP: asks a running
// `ktr620floor serve` for every kind of page (and its CSV downloads, and
// the API's yield and board) TIMES times each, over a database that
// floor_store_bench filled with RUNS made-up runs (its stations pc00 to
// pc03, its months of 2026, its boards and the boards of a hundred runs
// R00000..., its measurements measurement_0 to measurement_19), and prints
// per kind the time the server took to make the answer (its Server-Timing
// header) and the time the client waited (on loopback: the answer's
// sending and reading too), p50 and p99.  A tool for measuring, not a test:
//
//     floor_pages_bench HOST:PORT RUNS [TIMES]
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Kind {
    const char* what;
    std::function<std::string(int)> path;  // the i-th request's path
};

double percentile(std::vector<double> v, int p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(p) / 100)];
}

std::string two(int n) {
    char s[8];
    std::snprintf(s, sizeof s, "%02d", n);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: floor_pages_bench HOST:PORT RUNS [TIMES]\n");
        return 2;
    }
    const std::string address = argv[1];
    const long long runs = std::stoll(argv[2]);
    const int times = argc > 3 ? std::stoi(argv[3]) : 200;
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos) {
        std::fprintf(stderr, "floor_pages_bench: give the server as HOST:PORT (127.0.0.1:8620)\n");
        return 2;
    }
    httplib::Client client(address.substr(0, colon), std::stoi(address.substr(colon + 1)));
    client.set_keep_alive(true);
    client.set_read_timeout(60, 0);

    // The made-up floor (floor/store_bench.cc): a month of it, a year, a
    // station, a board of one or two runs, a board of a hundred runs, a run.
    const long long rework_boards = std::max(1LL, runs / 200 / 100);
    const auto month = [](int i) {
        const std::string m = two(1 + i % 12);
        return "from=2026-" + m + "-01&to=2026-" + m + "-28";
    };
    const std::string year = "from=2026-01-01&to=2026-12-31";
    const auto station = [](int i) { return "station=pc0" + std::to_string(i % 4); };
    const auto board = [&](int i) {
        char s[32];
        std::snprintf(s, sizeof s, "%06lld", (i * 7919LL) % std::max(1LL, runs * 4 / 5));
        return std::string(s);
    };
    const auto rework = [&](int i) {
        char s[32];
        std::snprintf(s, sizeof s, "R%05lld", i % rework_boards);
        return std::string(s);
    };
    const auto run = [&](int i) { return std::to_string(1 + (i * 104729LL) % runs); };
    const auto measurement = [](int i) { return "/measurements/measurement_" + std::to_string(i % 20); };
    const std::vector<Kind> kinds = {
        {"GET /api/yield, a month", [&](int i) { return "/api/yield?" + month(i); }},
        {"GET /api/yield, a month at a station", [&](int i) { return "/api/yield?" + month(i) + "&" + station(i); }},
        {"GET /api/units/{serial}, 1 or 2 runs", [&](int i) { return "/api/units/" + board(i); }},
        {"GET /api/units/{serial}, 100 runs", [&](int i) { return "/api/units/" + rework(i); }},
        {"/ a month", [&](int i) { return "/?" + month(i); }},
        {"/ a year", [&](int) { return "/?" + year; }},
        {"/ a month at a station", [&](int i) { return "/?" + month(i) + "&" + station(i); }},
        {"/ a year at a station", [&](int i) { return "/?" + year + "&" + station(i); }},
        {"/ a year, CSV of the days", [&](int) { return "/?" + year + "&csv=days"; }},
        {"/ a year, CSV of the failure modes per station",
         [&](int) { return "/?" + year + "&csv=failures-per-station"; }},
        {"/latest a month", [&](int i) { return "/latest?" + month(i); }},
        {"/units/{serial} 1 or 2 runs", [&](int i) { return "/units/" + board(i); }},
        {"/units/{serial} 100 runs", [&](int i) { return "/units/" + rework(i); }},
        {"/units/{serial} 100 runs, CSV of the runs", [&](int i) { return "/units/" + rework(i) + "?csv=runs"; }},
        {"/units/{serial} 100 runs, CSV of the identification",
         [&](int i) { return "/units/" + rework(i) + "?csv=identification"; }},
        {"/runs/{id}", [&](int i) { return "/runs/" + run(i); }},
        {"/runs/{id}, CSV of the measurements", [&](int i) { return "/runs/" + run(i) + "?csv=measurements"; }},
        {"/runs/{id}/junit.xml", [&](int i) { return "/runs/" + run(i) + "/junit.xml"; }},
        {"/measurements", [&](int) { return std::string("/measurements"); }},
        {"/measurements/{name} a month", [&](int i) { return measurement(i) + "?" + month(i); }},
        {"/measurements/{name} a year", [&](int i) { return measurement(i) + "?" + year; }},
        {"/measurements/{name} a month at a station",
         [&](int i) { return measurement(i) + "?" + month(i) + "&" + station(i); }},
        {"/measurements/{name} a year, CSV of the values",
         [&](int i) { return measurement(i) + "?" + year + "&csv=values"; }},
        {"/measurements/{name} a year, CSV of the capability",
         [&](int i) { return measurement(i) + "?" + year + "&csv=capability"; }},
        {"/stations", [&](int) { return std::string("/stations"); }},
        {"/stations, CSV", [&](int) { return std::string("/stations?csv=stations"); }},
    };

    std::printf("%-56s %21s %21s %9s\n", "", "server (ms) p50 p99", "client (ms) p50 p99", "KB");
    int failed = 0;
    for (const Kind& k : kinds) {
        std::vector<double> server, waited;
        size_t bytes = 0;
        for (int i = 0; i < times; ++i) {
            const std::string path = k.path(i);
            const Clock::time_point t = Clock::now();
            const httplib::Result res = client.Get(path);
            waited.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            if (!res || res->status != 200) {
                if (failed++ < 5)
                    std::fprintf(stderr, "floor_pages_bench: GET %s: %s\n", path.c_str(),
                                 res ? ("HTTP " + std::to_string(res->status)).c_str()
                                     : httplib::to_string(res.error()).c_str());
                continue;
            }
            bytes += res->body.size();
            const std::string timing = res->get_header_value("Server-Timing");
            const size_t at = timing.find("dur=");
            if (at != std::string::npos) server.push_back(std::stod(timing.substr(at + 4)));
        }
        std::printf("%-56s %10.1f %10.1f %10.1f %10.1f %9.0f\n", k.what, percentile(server, 50),
                    percentile(server, 99), percentile(waited, 50), percentile(waited, 99),
                    static_cast<double>(bytes) / 1024 / times);
        std::fflush(stdout);
    }
    if (failed) {
        std::fprintf(stderr, "floor_pages_bench: %d requests were not answered 200 (the first above)\n", failed);
        return 1;
    }
    return 0;
}
