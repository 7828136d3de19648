// The built ktr620station as the operator runs it, in place of the utility,
// on the simulated board in a fresh folder: a run through it is byte for
// byte a direct run (console, logs, exit code), and it keeps every run in
// its archive and delivers it to a server, here a small stand-in of the
// test's own that records what it receives and answers as told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "record/tool_run_test_support.h"
#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace texts;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the line ends as they are on disk, which the byte-for-byte comparisons need. A
// file that cannot be opened gives "", so a missing JSON file shows up as a parse error in the
// test that reads it.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// A stand-in for the floor's server on the loopback interface: each upload
// to /api/runs recorded, answered with the status it is told.
class FloorStandIn {
public:
    // One multipart upload as it arrived. protocolName is the file name sent with the "protocol"
    // part, and authorization is the whole header value, its "Bearer " prefix included.
    struct Upload {
        std::string protocol, protocolName, screen, station, authorization;
    };

    // On `port`, or any free port when 0.
    explicit FloorStandIn(int status, int port = 0) : status_(status) {
        // The handler runs on the HTTP library's threads while the test goes on in its own. The
        // upload is recorded whatever status is answered, so tests can count refused deliveries as
        // well as accepted ones.
        server_.Post("/api/runs", [this](const httplib::Request& request, httplib::Response& response) {
            Upload upload;
            upload.protocol = request.get_file_value("protocol").content;
            upload.protocolName = request.get_file_value("protocol").filename;
            upload.screen = request.get_file_value("screen").content;
            upload.station = request.get_file_value("station").content;
            upload.authorization = request.get_header_value("Authorization");
            // Guards uploads_ against uploads(), which the test's thread may call at the same
            // moment. status_ needs no lock: it is set before the server listens and not changed
            // after.
            std::lock_guard<std::mutex> hold(lock_);
            uploads_.push_back(upload);
            response.status = status_;
            // The error text matters: tests expect it in the station's console warning and, for a
            // rejected run, in delivery.json.
            if (status_ >= 400)
                response.set_content(R"({"error": "no run in these files"})", "application/json");
            else
                response.set_content(R"({"id": 7, "outcome": "PASS", "url": "/api/runs/7"})",
                                     "application/json");
        });
        // Binding comes before the thread starts, so port() and url() are right as soon as the
        // constructor returns.
        if (port == 0)
            port_ = server_.bind_to_any_port("127.0.0.1");
        else if (server_.bind_to_port("127.0.0.1", port))
            port_ = port;
        // Covers both branches: bind_to_any_port gives -1 on failure, and a failed bind_to_port
        // leaves port_ at its initial -1. Throwing here is still early enough that there is no
        // running thread to join.
        if (port_ <= 0)
            throw std::runtime_error("the stand-in server cannot listen on the loopback interface");
        // listen_after_bind() blocks until stop() is called, so it needs a thread of its own.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() ends only a server that is running.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FloorStandIn() {
        // stop() makes listen_after_bind() return, and the join waits for that before any member
        // goes. Without the join, destroying a thread that is still joinable would end the whole
        // test program.
        server_.stop();
        thread_.join();
    }

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns a copy made under the lock, so the caller can index it freely. Uploads that arrive
    // later are not in it; ask again to see them.
    std::vector<Upload> uploads() {
        std::lock_guard<std::mutex> hold(lock_);
        return uploads_;
    }

private:
    httplib::Server server_;
    int status_;
    int port_ = -1;
    std::thread thread_;
    std::mutex lock_;
    std::vector<Upload> uploads_;
};

// A port nothing listens on: a server that is down.
int closedPort() {
    FloorStandIn gone(201);
    return gone.port();
}

// A folder of the test's own (the archive's place), removed at its end.
class StationTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart, and the counter does so
        // for tests within one process: the first two folders of process 4711 end in -4711-0 and
        // -4711-1.
        static std::atomic<int> serial{0};
        root_ = fs::temp_directory_path() /
                ("ktr620-station-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        // Clears what an earlier process with the same id may have left, since leftover runs would
        // upset the counts. The archive folder is then made here because the station requires one
        // that exists.
        fs::remove_all(root_);
        fs::create_directories(archive());
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path archive() const { return root_ / "archive"; }

    // The setup run through the station, its settings in the run's folder.
    RunSetup throughStation(RunSetup setup, const std::string& server = "",
                            std::vector<std::string> more = {}) const {
        // The archive lies outside the run's folder, so runs made in different folders during one
        // test share it.
        return withSettings(std::move(setup), archive(), server, std::move(more));
    }
    // Static, with the archive as a parameter, so that a test can name a folder other than the
    // fixture's, such as one that does not exist.
    static RunSetup withSettings(RunSetup setup, const fs::path& archive, const std::string& server,
                                 std::vector<std::string> more = {}) {
        std::string settings = "archive = \"" + archive.string() + "\"\nstation = \"pc07\"\n";
        // Server and token file go in together or not at all. Without a server the token file
        // below is still written, but no setting names it.
        if (!server.empty()) settings += "server = \"" + server + "\"\ntoken_file = \"token\"\n";
        setup.files["station.toml"] = settings;
        // The line end is there for readToken() to strip; the Authorization header checked later
        // must hold the token without it.
        setup.files["token"] = "secret-of-pc07\n";
        setup.throughStation = true;
        setup.stationArgs = {"--config", "station.toml", "--operator", "Иванов"};
        // Extra station options such as --deliver go after the common ones. The utility's own
        // options belong in setup.args instead.
        setup.stationArgs.insert(setup.stationArgs.end(), more.begin(), more.end());
        return setup;
    }

    // The kept runs' folders, by name.
    std::vector<fs::path> keptRuns() const {
        // Walks two levels, <serial>/<run>. Names that begin with a dot are skipped because
        // .waiting sits beside the serial folders and holds no runs.
        std::vector<fs::path> runs;
        for (const auto& serial : fs::directory_iterator(archive())) {
            if (!serial.is_directory() || serial.path().filename().string()[0] == '.') continue;
            for (const auto& run : fs::directory_iterator(serial.path())) runs.push_back(run.path());
        }
        // Directory order is unspecified. Run folders are named by date and time with the largest
        // unit first, so within one serial sorting by path puts the oldest first; tests take
        // runs[0] as the earlier run and runs.back() as the latest.
        std::sort(runs.begin(), runs.end());
        return runs;
    }
    // An archive without a .waiting folder counts as one where nothing waits, so callers need not
    // tell the two apart.
    std::vector<std::string> waitingEntries() const {
        std::vector<std::string> entries;
        if (fs::exists(archive() / ".waiting"))
            for (const auto& entry : fs::directory_iterator(archive() / ".waiting"))
                entries.push_back(entry.path().filename().string());
        return entries;
    }

    fs::path root_;
};

// A whole run: every test on, the cables fitted when asked.
RunSetup fullRun(const BoardKeys& board = {}) {
    RunSetup setup;
    setup.board = testBoard(board);
    setup.files["check1.cfg"] = kAllOn;
    setup.keys = kCableKeys;
    setup.keysAfter = kFirstCablePrompt;
    return setup;
}

// A log's bytes after its date and time header, figures that vary masked.
std::string logBody(const std::string& bytes) {
    // The header holds the start time, which differs between any two runs, so it is cut off before
    // comparing. match_continuous ties the match to the first byte: a header further down does not
    // count. A log without one gets a prefix, so it cannot equal the body of a log that has its
    // header.
    std::smatch header;
    const std::regex pattern(targetLineEnds(logHeaderPattern()));
    if (!std::regex_search(bytes, header, pattern, std::regex_constants::match_continuous))
        return "(no header) " + bytes;
    return maskVaryingFigures(bytes.substr(static_cast<size_t>(header.length(0))));
}

// The two runs alike: exit code, console (its bytes, figures that vary
// masked), standard error and both logs.
void expectAlike(const RunResult& direct, const RunResult& station) {
    // Checked first, since a run cut off by the time limit explains the differences reported after
    // it.
    EXPECT_FALSE(direct.timedOut);
    EXPECT_FALSE(station.timedOut);
    EXPECT_EQ(station.exitCode, direct.exitCode);
    EXPECT_EQ(maskVaryingFigures(station.console), maskVaryingFigures(direct.console));
    // The comparison above masks figures and works on text; this one checks the station's raw
    // console bytes against the encoding the target should produce for that same text.
    EXPECT_EQ(station.consoleBytes, targetConsoleBytes(station.console));
    EXPECT_EQ(station.errors, direct.errors);
    // These are the names for board 1, so this helper does not suit runs given another -B number.
    for (const char* log : {"protoc1.log", "screen1.log"}) {
        SCOPED_TRACE(log);
        EXPECT_EQ(logBody(readBytes(fs::path(station.dir) / log)),
                  logBody(readBytes(fs::path(direct.dir) / log)));
    }
}

// The digest of a file, by the system's own sha256sum.
std::string sha256Of(const std::string& file) {
    // An outside program checks the digest independently of the station's own SHA-256 code.
    // sha256sum prints 64 hex digits and then the file's name, so reading 64 characters takes the
    // digest alone. If the command prints nothing, the result is "".
    FILE* p = popen(("sha256sum '" + file + "'").c_str(), "r");
    if (!p) return "";
    char digest[65] = {};
    const size_t n = fread(digest, 1, 64, p);
    pclose(p);
    return std::string(digest, n);
}

std::string kept(const fs::path& run, const char* file) {
    return readBytes(run / file);
}

// The setup is a function, not a value: the test calls it twice to get equal, separate setups for
// the direct and the station run, and compares the pointer with killed to single that case out.
// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct Way {
    const char* name;
    RunSetup (*setup)();
    const char* outcome;
};

RunSetup healthy() {
    return fullRun();
}
RunSetup boardFault() {
    return fullRun({{"host_port.stuck_low_address_bits", "0x1"}});
}
RunSetup ctrlC() {
    // Ctrl-C while the run waits for good for a DSP program that hangs.
    RunSetup s = fullRun({{"dsp.hung_programs", "[\"csdram.ldr\"]"}});
    // The run hangs before it could use the cable keys, so they are dropped, and the input is held
    // open so that its end does not play a part in how the run ends.
    s.keys.clear();
    s.keysAfter.clear();
    s.keepInputOpen = true;
    // The text stops inside the KXL_start call: the load has returned 0 and the start has no
    // result yet, so the signal falls in the hang and not before it.
    s.interruptAfter = "KXL_load(257, 0, \"csdram.ldr\", 0, 0) = 0\nKXL_start(";
    return s;
}

RunSetup killed() {
    // Ctrl-\ from the terminal: the utility ends by SIGQUIT, and so does the
    // station once it has kept the run.
    RunSetup s = ctrlC();
    s.interruptSignal = SIGQUIT;
    return s;
}

// The last two share the outcome ABORTED but differ in station.json: an interrupted utility still
// has an exit code, while one ended by SIGQUIT has null.
const Way kWays[] = {
    {"healthy", healthy, "PASS"},
    {"board_fault", boardFault, "FAIL"},
    {"ctrl_c", ctrlC, "ABORTED"},
    {"killed", killed, "ABORTED"},
};

// StationTest already derives from testing::Test, so the parameter comes in through the interface
// class; TestWithParam would bring in a second Test base.
class ThroughStation : public StationTest, public testing::WithParamInterface<Way> {};

TEST_P(ThroughStation, IsADirectRunAndIsKeptAndDelivered) {
    const Way& way = GetParam();
    if (windowsTarget() && way.setup == killed) GTEST_SKIP() << "no terminal's quit signal on Windows";
    // Started before the station, which delivers before it exits: once runUtility() returns, the
    // upload has been recorded.
    FloorStandIn server(201);
    const RunResult direct = runUtility(way.setup());
    const RunResult station = runUtility(throughStation(way.setup(), server.url()));
    expectAlike(direct, station);

    // Kept: the logs byte for byte, the record, the station's facts.
    const std::vector<fs::path> runs = keptRuns();
    // The direct run has no part in the archive, so one folder is expected. ASSERT stops the test
    // before runs[0] would index an empty list.
    ASSERT_EQ(runs.size(), 1u);
    const fs::path run = runs[0];
    EXPECT_EQ(run.parent_path().filename(), "00042");
    EXPECT_TRUE(std::regex_match(run.filename().string(),
                                 std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}_B1")))
        << run;
    EXPECT_EQ(kept(run, "protoc1.log"), readBytes(fs::path(station.dir) / "protoc1.log"));
    EXPECT_EQ(kept(run, "screen1.log"), readBytes(fs::path(station.dir) / "screen1.log"));
    const nlohmann::json record = nlohmann::json::parse(kept(run, "record.json"));
    EXPECT_EQ(record["outcome"], way.outcome);
    // The record ktr620record gives for the kept logs, but for their paths.
    const ToolRun tool = run_tool("--json - '" + run.string() + "'");
    // Works on copies, with the path field removed from both. Equality then shows that the kept
    // record can be made again from the kept logs alone.
    nlohmann::json fromTool = nlohmann::json::parse(tool.out), fromStation = record;
    fromTool.erase("source");
    fromStation.erase("source");
    EXPECT_EQ(fromStation, fromTool);

    const nlohmann::json facts = nlohmann::json::parse(kept(run, "station.json"));
    EXPECT_EQ(facts["station"], "pc07");
    EXPECT_EQ(facts["operator"], "Иванов");
    if (way.setup == killed) {
        EXPECT_TRUE(facts["exit_code"].is_null()) << "the utility ended by a signal has no exit code";
    } else {
        ASSERT_TRUE(facts["exit_code"].is_number());
        // A process passes on only the low eight bits of its exit code on POSIX systems, while the
        // facts may hold the full number: a kept -1 and a kept 255 both give 255 here.
        EXPECT_EQ(facts["exit_code"].get<int>() & 0xFF, station.exitCode);
    }
    EXPECT_GT(facts["duration_s"].get<double>(), 0);
    // Comparing as text works because isoOf() pads every field with zeros and puts the year first.
    // Equal values are allowed, as the times are cut to whole seconds.
    EXPECT_LE(facts["process_start"].get<std::string>(), facts["process_end"].get<std::string>());
    const char* windowsBuild = std::getenv("KTR_E2E_WINDOWS_BUILD");
    // The station digests the utility that lies beside it, so this must name the same build the
    // harness runs. For a Windows target the environment variable gives the folder, with build-win
    // in the source tree as the default; the .exe name is appended in both cases.
    const std::string utility = !windowsTarget() ? std::string(kBuildDir) + "/ktr620test"
                                                 : (windowsBuild ? std::string(windowsBuild)
                                                                 : std::string(kSourceDir) + "/build-win") +
                                                       "/ktr620test.exe";
    EXPECT_EQ(facts["utility_sha256"], sha256Of(utility));

    // Delivered once, as kept, with the station's token.
    const auto uploads = server.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].protocol, kept(run, "protoc1.log"));
    EXPECT_EQ(uploads[0].protocolName, "protoc1.log");
    EXPECT_EQ(uploads[0].screen, kept(run, "screen1.log"));
    // station.json as kept, and the runs waiting beside it: none.
    nlohmann::json sent = nlohmann::json::parse(uploads[0].station);
    // deliverWaiting() sends runs.size() - i - 1, here 1 - 0 - 1 = 0.
    EXPECT_EQ(sent["waiting"], 0);
    // The count is added to the sent copy and not to the archive's file, so it has to go before
    // the two are compared. They are compared as parsed JSON because withWaiting() writes the text
    // anew, and its layout may differ.
    sent.erase("waiting");
    EXPECT_EQ(sent, nlohmann::json::parse(kept(run, "station.json")));
    EXPECT_EQ(uploads[0].authorization, "Bearer secret-of-pc07");
    EXPECT_EQ(nlohmann::json::parse(kept(run, "delivery.json"))["state"], "delivered");
    EXPECT_TRUE(waitingEntries().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, ThroughStation, testing::ValuesIn(kWays),
                         [](const testing::TestParamInfo<Way>& info) {
                             // Names the cases, as in
                             // Ways/ThroughStation.IsADirectRunAndIsKeptAndDelivered/ctrl_c; by
                             // default they would be numbered.
                             return std::string(info.param.name);
                         });

TEST_F(StationTest, TwoRunsOnOneSlotAreKeptApart) {
    const RunResult first = runUtility(throughStation(fullRun()));
    RunSetup again = throughStation(fullRun());
    // The same folder again: the second run writes over the first one's logs, so afterwards the
    // first run's logs exist only in the archive.
    again.workDir = first.dir;
    again.withDspApp = false;
    const RunResult second = runUtility(again);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(second.exitCode, 0);
    const std::vector<fs::path> runs = keptRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(kept(runs[0], "protoc1.log"), kept(runs[1], "protoc1.log"));
    EXPECT_EQ(kept(runs[1], "protoc1.log"), readBytes(fs::path(second.dir) / "protoc1.log"));
    // Without a server: nothing waits, no delivery marker.
    EXPECT_TRUE(waitingEntries().empty());
    // With no server set, main() passes false as keepRun()'s last argument, and the run is not put
    // down for delivery.
    EXPECT_FALSE(fs::exists(runs[0] / "delivery.json"));
}

TEST_F(StationTest, BoardNumberNamesTheLogsAndTheRun) {
    RunSetup setup = throughStation(fullRun());
    // This goes to the utility, but the station must work out the same board number from it to
    // find protoc2.log and to end the run's folder in _B2.
    setup.args = {"-B2"};
    const RunResult run = runUtility(setup);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<fs::path> runs = keptRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].filename().string().ends_with("_B2")) << runs[0];
    EXPECT_EQ(kept(runs[0], "protoc2.log"), readBytes(fs::path(run.dir) / "protoc2.log"));
}

TEST_F(StationTest, AMissingArchiveIsSaidAndTheLogsStay) {
    const RunResult direct = runUtility(fullRun());
    const fs::path missing = root_ / "no-such-archive";
    const RunResult station = runUtility(withSettings(fullRun(), missing, ""));
    EXPECT_EQ(station.exitCode, direct.exitCode);
    // The expected text is the whole direct console plus this one warning at its end, so anything
    // else the station said would fail the test.
    EXPECT_EQ(maskVaryingFigures(station.console),
              maskVaryingFigures(direct.console) +
                  "\n### ПРЕДУПРЕЖДЕНИЕ: Запуск не сохранён в архиве: нет папки архива '" + missing.string() +
                  "'. Файлы 'protoc1.log' и 'screen1.log' остались в текущей папке.\n");
    EXPECT_EQ(station.consoleBytes, targetConsoleBytes(station.console));
    EXPECT_EQ(logBody(readBytes(fs::path(station.dir) / "protoc1.log")),
              logBody(readBytes(fs::path(direct.dir) / "protoc1.log")));
    // The station must report a missing archive folder, not create it: a mistyped path would
    // otherwise start a second archive unnoticed.
    EXPECT_FALSE(fs::exists(missing));
}

// Another run holds the logs: the utility ends at once, touching neither,
// and the station keeps nothing of the other run's and adds nothing.
TEST_F(StationTest, LogsHeldByAnotherRunAreNotKept) {
    if (windowsTarget()) GTEST_SKIP() << "the other run's lock is taken here with flock";
    // Filled by the prepare step, which runs once for each of the two runs. Closing it after a run
    // gives up the lock, and the next run's prepare opens and locks the file in its own folder.
    int held = -1;
    const auto holdLogs = [&](const std::string& dir) {
        std::ofstream(dir + "/protoc1.log") << "another run's log";
        // The lock lasts as long as this open file does. O_CLOEXEC keeps the descriptor from
        // passing to the programs the test starts, so the lock stays with the test alone.
        held = open((dir + "/protoc1.log").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    };
    RunSetup setup;
    setup.prepare = holdLogs;
    const RunResult direct = runUtility(setup);
    close(held);
    RunSetup station = throughStation(setup);
    const RunResult run = runUtility(station);
    close(held);
    EXPECT_EQ(direct.exitCode, 255);
    EXPECT_EQ(run.exitCode, direct.exitCode);
    // No masking here: the utility ends at once, and the station must add nothing. In main() the
    // log has the same size (17 bytes) and time before and after the run, so it is not this run's,
    // and the station ends as the utility did without keeping or delivering.
    EXPECT_EQ(run.console, direct.console);
    EXPECT_NE(run.console.find("заняты другим запуском"), std::string::npos) << run.console;
    EXPECT_EQ(readBytes(fs::path(run.dir) / "protoc1.log"), "another run's log");
    EXPECT_TRUE(keptRuns().empty());
}

TEST_F(StationTest, RunsWaitWhileTheServerIsDownAndArriveOnceLater) {
    const int port = closedPort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    const RunResult first = runUtility(throughStation(fullRun(), url));
    RunSetup again = throughStation(fullRun(), url);
    again.workDir = first.dir;
    again.withDspApp = false;
    const RunResult second = runUtility(again);
    EXPECT_EQ(second.exitCode, 0);
    const std::string waiting = "\n### ПРЕДУПРЕЖДЕНИЕ: Запуски не отправлены на сервер '" + url +
                                "': no connection (the server is down or cannot be reached). ";
    EXPECT_NE(first.console.find(waiting), std::string::npos) << first.console;
    EXPECT_TRUE(
        first.console.ends_with("Ждут отправки в архиве: 1; они будут отправлены при следующем запуске.\n"))
        << first.console;
    // The second run tries the oldest waiting run first; that fails at i = 0, so the count is 2 -
    // 0 = 2 and its own run is not even tried.
    EXPECT_TRUE(
        second.console.ends_with("Ждут отправки в архиве: 2; они будут отправлены при следующем запуске.\n"))
        << second.console;
    const std::vector<fs::path> runs = keptRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(waitingEntries().size(), 2u);

    // The server up: --deliver sends both, oldest first, each once.
    FloorStandIn server(201, port);
    // An empty setup will do, since --deliver runs no utility. It finds the earlier runs through
    // the archive path in its settings, not through its folder.
    RunSetup deliver = throughStation(RunSetup{}, url, {"--deliver"});
    deliver.withDspApp = false;
    const RunResult delivered = runUtility(deliver);
    EXPECT_EQ(delivered.exitCode, 0) << delivered.console;
    EXPECT_EQ(delivered.console, "");
    EXPECT_TRUE(delivered.trace.empty()) << "--deliver ran the utility";
    auto uploads = server.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].protocol, kept(runs[0], "protoc1.log"));
    EXPECT_EQ(uploads[1].protocol, kept(runs[1], "protoc1.log"));
    // Each said how many runs were waiting beside it when it was sent.
    EXPECT_EQ(nlohmann::json::parse(uploads[0].station)["waiting"], 1);
    EXPECT_EQ(nlohmann::json::parse(uploads[1].station)["waiting"], 0);
    EXPECT_FALSE(nlohmann::json::parse(kept(runs[0], "station.json")).contains("waiting"));
    EXPECT_TRUE(waitingEntries().empty());
    for (const fs::path& run : runs)
        EXPECT_EQ(nlohmann::json::parse(kept(run, "delivery.json"))["state"], "delivered");
    // Nothing waits now, so deliverWaiting() returns before it reads the token or reaches the
    // server.
    runUtility(deliver);
    EXPECT_EQ(server.uploads().size(), 2u) << "a delivered run was sent again";

    // A later run delivers itself and nothing else.
    RunSetup third = throughStation(fullRun(), url);
    third.workDir = first.dir;
    third.withDspApp = false;
    const RunResult later = runUtility(third);
    // The server is still up on the same port, so the delivery succeeds and the console must match
    // that of a direct run, with no warning added.
    EXPECT_EQ(maskVaryingFigures(later.console), maskVaryingFigures(runUtility(fullRun()).console));
    EXPECT_EQ(server.uploads().size(), 3u);
}

TEST_F(StationTest, ARunTheServerRejectsIsMarkedAndNotSentAgain) {
    FloorStandIn server(400);
    const RunResult run = runUtility(throughStation(fullRun(), server.url()));
    // A rejected delivery does not touch the exit code, which stays the utility's own.
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<fs::path> runs = keptRuns();
    ASSERT_EQ(runs.size(), 1u);
    // The same "<serial>/<folder>" form that deliverWaiting() puts in its report, with "/" on
    // every system.
    const std::string name = runs[0].parent_path().filename().string() + "/" + runs[0].filename().string();
    EXPECT_TRUE(run.console.ends_with(
        "\n### ПРЕДУПРЕЖДЕНИЕ: Сервер '" + server.url() + "' отклонил запуск '" + name +
        "': no run in these files. Запуск остался в архиве и не будет отправлен снова.\n"))
        << run.console;
    // The marker keeps the status and the server's reason, so why a run was rejected can still be
    // read from the archive later.
    const nlohmann::json marker = nlohmann::json::parse(kept(runs[0], "delivery.json"));
    EXPECT_EQ(marker["state"], "rejected");
    EXPECT_EQ(marker["status"], 400);
    EXPECT_EQ(marker["answer"], "no run in these files");
    EXPECT_TRUE(waitingEntries().empty());
    RunSetup deliver = throughStation(RunSetup{}, server.url(), {"--deliver"});
    deliver.withDspApp = false;
    // Exit code 0 although a rejected run lies in the archive: --deliver reports 1 for runs
    // rejected in this very call, and this one has left the waiting list.
    EXPECT_EQ(runUtility(deliver).exitCode, 0);
    EXPECT_EQ(server.uploads().size(), 1u);
}

TEST_F(StationTest, ARefusedTokenLeavesTheRunWaitingForAMendedOne) {
    // 401, 403: the server refuses the station, not the run.
    for (const int status : {401, 403}) {
        SCOPED_TRACE(status);
        // Each round has a new server but the same archive, so in the second round the run from
        // the first is still waiting and is sent first.
        FloorStandIn server(status);
        const RunResult run = runUtility(throughStation(fullRun(), server.url()));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.console.find("\n### ПРЕДУПРЕЖДЕНИЕ: Запуски не отправлены на сервер '" + server.url() +
                                   "': HTTP " + std::to_string(status) + ": no run in these files. "),
                  std::string::npos)
            << run.console;
        const std::vector<fs::path> runs = keptRuns();
        ASSERT_FALSE(runs.empty());
        // In the second round the 403 answers the older run and stops the delivery there. The
        // newest run, checked here, has not been sent at all and must still be marked as waiting.
        EXPECT_EQ(nlohmann::json::parse(kept(runs.back(), "delivery.json"))["state"], "waiting");
    }
    // One run from each round: neither refusal took a run off the list.
    EXPECT_EQ(waitingEntries().size(), 2u);
}

}  // namespace
