// Fills a floor with the simulator's real runs: the built utility on the
// simulated test board, run through the built ktr620station, which keeps
// each run in its archive and delivers it to the floor's server at the
// URL given.  The runs:
//
//   healthy-1..3     sound boards 00011, 00012, 00013
//   fault-<row>      one per row of the fault matrix (fault_rows.h), each
//                    on its own board from 00101 on, with the row's keys
//                    and, where the run waits without limit, its Ctrl-C
//   retest-1, -2     board 00021 fails (the FFT too slow), then passes with
//                    its PLD reprogrammed (a changed identification field)
//   ctrl-c           board 00031, Ctrl-C at the first cable prompt
//
// Usage: floor_fill --server http://127.0.0.1:PORT --station NAME=TOKEN
//                   [--station NAME=TOKEN] --work DIR [--jobs N] [--manifest FILE]
//
// The runs go in N lanes at once (default 2), each a process of its own
// delivering as one station (the lanes take the stations in turn), each
// lane's runs one after another; a retest's two runs stay in one lane, in
// order.  DIR holds the stations' archives; each run's working folder is
// removed after it.  The manifest (JSON) lists every run: its name,
// serial (as the station kept it: none for a run that ended before the
// board was identified), station and the utility's exit code.  Exit code 0 when every
// run ended within its limit and was delivered, 1 otherwise (each said on
// standard error), 2 bad arguments.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/fault_rows.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace texts;

namespace {

struct Station {
    std::string name, token;
};

struct Run {
    std::string name;
    int serial = 0;
    RunSetup setup;
};

// A sequence of runs that one lane makes in order.
using Job = std::vector<Run>;

// The test board numbered `serial`, with `changes` made.
std::string board(int serial, BoardKeys changes = {}) {
    changes["info.serial"] = std::to_string(serial);
    return testBoard(changes);
}

RunSetup wholeRun(const std::string& description) {
    RunSetup setup;
    setup.board = description;
    setup.files["check1.cfg"] = kAllOn;
    setup.keys = kCableKeys;
    setup.keysAfter = kFirstCablePrompt;
    return setup;
}

std::vector<Job> plan() {
    std::vector<Job> jobs;
    for (int i = 1; i <= 3; ++i)
        jobs.push_back({{"healthy-" + std::to_string(i), 10 + i, wholeRun(board(10 + i))}});
    int serial = 101;
    for (const faults::FaultRow& row : faults::faultRows()) {
        RunSetup setup = faults::faultRun(row);
        BoardKeys keys = row.board;
        keys["info.serial"] = std::to_string(serial);
        setup.board = testBoard(keys);
        jobs.push_back({{"fault-" + std::string(row.name), serial++, setup}});
    }
    jobs.push_back({{"retest-1", 21, wholeRun(board(21, {{"fft.butterfly_cycles", "2.05"}}))},
                    {"retest-2", 21, wholeRun(board(21, {{"pld.version", "0x01020404"}}))}});
    RunSetup interrupted = wholeRun(board(31));
    interrupted.keepInputOpen = true;
    interrupted.interruptAtKeys = true;  // Ctrl-C in place of the first cable's key
    jobs.push_back({{"ctrl-c", 31, interrupted}});
    return jobs;
}

std::string serial_text(int serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%05d", serial);
    return text;
}

// One line on standard output, written whole (the lanes share it).
void say(const std::string& line) {
    const std::string text = line + "\n";
    if (write(STDOUT_FILENO, text.data(), text.size()) < 0) {}
}

void complain(const std::string& line) {
    const std::string text = "floor_fill: " + line + "\n";
    if (write(STDERR_FILENO, text.data(), text.size()) < 0) {}
}

// The runs kept in the station's archive: <serial>/<date>_<time>_B<n>/.
std::set<fs::path> kept(const fs::path& archive) {
    std::set<fs::path> runs;
    std::error_code e;
    for (const auto& serial : fs::directory_iterator(archive, e)) {
        if (!serial.is_directory() || serial.path().filename().string().starts_with(".")) continue;
        for (const auto& run : fs::directory_iterator(serial.path(), e)) runs.insert(run.path());
    }
    return runs;
}

// The runs of the station's archive still waiting for their delivery.
std::vector<std::string> waiting(const fs::path& archive) {
    std::vector<std::string> names;
    std::error_code e;
    for (const auto& entry : fs::directory_iterator(archive / ".waiting", e))
        names.push_back(entry.path().filename().string());
    return names;
}

// A lane: its jobs' runs one after another as `station`; what it made
// goes to `out` (a JSON array).  False when a run failed to end or to
// arrive.
bool lane(const std::vector<Job>& jobs, const Station& station, const std::string& server,
          const fs::path& work, const fs::path& out) {
    const fs::path archive = fs::absolute(work / ("archive-" + station.name));
    fs::create_directories(archive);
    json made = json::array();
    bool ok = true;
    for (const Job& job : jobs) {
        for (const Run& run : job) {
            RunSetup setup = run.setup;
            setup.files["station.toml"] = "archive = \"" + archive.string() + "\"\nstation = \"" +
                                          station.name + "\"\nserver = \"" + server +
                                          "\"\ntoken_file = \"token\"\n";
            setup.files["token"] = station.token + "\n";
            setup.throughStation = true;
            setup.stationArgs = {"--config", "station.toml", "--operator", "floor_fill"};
            const std::set<fs::path> before = kept(archive);
            const auto start = std::chrono::steady_clock::now();
            const RunResult result = runUtility(setup);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::error_code e;
            fs::remove_all(fs::path(result.dir).parent_path(), e);  // the run's own folder
            char took[32];
            std::snprintf(took, sizeof took, "%.1f s", seconds);
            say(station.name + " " + serial_text(run.serial) + " " + run.name + ": exit code " +
                std::to_string(result.exitCode) + ", " + took);
            if (result.timedOut) {
                complain(
                    run.name + " did not end within the harness's limit; its console ends: " +
                    result.console.substr(result.console.size() > 400 ? result.console.size() - 400 : 0));
                ok = false;
            }
            if (const auto left = waiting(archive); !left.empty()) {
                complain(
                    run.name + ": " + std::to_string(left.size()) + " run(s) of the station " + station.name +
                    " not delivered to " + server + " (" + left.front() + "); the console ends: " +
                    result.console.substr(result.console.size() > 400 ? result.console.size() - 400 : 0));
                ok = false;
            }
            // The serial as the logs gave it to the station (none when the
            // run ended before the board was identified: "unknown/").
            std::vector<fs::path> added;
            for (const fs::path& p : kept(archive))
                if (!before.contains(p)) added.push_back(p);
            if (added.size() != 1) {
                complain(run.name + ": the station kept " + std::to_string(added.size()) + " runs, not one");
                ok = false;
            }
            const std::string serial = added.empty() ? "" : added[0].parent_path().filename().string();
            made.push_back({{"name", run.name},
                            {"serial", serial == "unknown" ? "" : serial},
                            {"station", station.name},
                            {"exit_code", result.exitCode}});
        }
    }
    std::ofstream(out) << made.dump(1) << "\n";
    return ok;
}

int usage(const std::string& what) {
    std::cerr << "floor_fill: " << what
              << "\nusage: floor_fill --server http://HOST:PORT --station NAME=TOKEN [--station NAME=TOKEN] "
                 "--work DIR [--jobs N] [--manifest FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string server, manifest;
    fs::path work;
    std::vector<Station> stations;
    int jobs = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage(arg + " wants a value");
        const std::string value = argv[++i];
        if (arg == "--server") {
            server = value;
        } else if (arg == "--station") {
            const size_t eq = value.find('=');
            if (eq == std::string::npos || eq == 0) return usage("--station " + value + " is no NAME=TOKEN");
            stations.push_back({value.substr(0, eq), value.substr(eq + 1)});
        } else if (arg == "--work") {
            work = value;
        } else if (arg == "--jobs") {
            jobs = std::atoi(value.c_str());
            if (jobs < 1) return usage("--jobs " + value + " is no number of lanes (1 or more)");
        } else if (arg == "--manifest") {
            manifest = value;
        } else {
            return usage("unknown argument " + arg);
        }
    }
    if (server.empty() || stations.empty() || work.empty())
        return usage("--server, --station and --work are needed");
    fs::create_directories(work);

    const auto start = std::chrono::steady_clock::now();
    const std::vector<Job> all = plan();
    const int lanes = std::min<int>(jobs, static_cast<int>(all.size()));
    // Each lane a process of its own: a run's pipes and its fork stay in
    // one single-threaded process.
    std::vector<pid_t> children;
    for (int k = 0; k < lanes; ++k) {
        std::vector<Job> mine;
        for (size_t j = static_cast<size_t>(k); j < all.size(); j += static_cast<size_t>(lanes))
            mine.push_back(all[j]);
        const pid_t pid = fork();
        if (pid < 0) {
            complain("cannot start a lane (fork failed)");
            return 1;
        }
        if (pid == 0) {
            const bool ok = lane(mine, stations[static_cast<size_t>(k) % stations.size()], server, work,
                                 work / ("lane-" + std::to_string(k) + ".json"));
            std::fflush(nullptr);
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    bool ok = true;
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    json made = json::array();
    for (int k = 0; k < lanes; ++k) {
        const fs::path file = work / ("lane-" + std::to_string(k) + ".json");
        std::ifstream in(file);
        if (!in) {
            complain("lane " + std::to_string(k) + " left no list of its runs");
            ok = false;
            continue;
        }
        for (const json& run : json::parse(in)) made.push_back(run);
        fs::remove(file);
    }
    if (!manifest.empty()) std::ofstream(manifest) << made.dump(1) << "\n";
    char took[64];
    std::snprintf(took, sizeof took, "%.1f s",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    say("floor_fill: " + std::to_string(made.size()) + " runs in " + std::to_string(lanes) + " lane(s), " +
        took + (ok ? "" : "; some failed (above)"));
    return ok ? 0 : 1;
}
