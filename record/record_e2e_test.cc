// ktr620record on the logs of real runs: the built utility run on the
// simulated board (healthy, with faults, ended by Ctrl-C), then the built
// ktr620record on its working directory, as the test floor would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int exit_code = -1;
    std::string out;
};

// `shell` run by the shell, its standard output (and what it sends there)
// caught.
ToolRun run_shell(const std::string& shell) {
    const std::string command = shell;
    ToolRun t;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return t;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) t.out.append(buf, n);
    const int status = pclose(p);
    t.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

const std::string kTool = std::string(kBuildDir) + "/ktr620record";

ToolRun run_tool(const std::string& args) {
    return run_shell(kTool + " " + args + " 2>&1");
}

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in `dir` that start with '.': the outputs' temporary files.
std::vector<std::string> hidden_files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
}

nlohmann::json record_of(const std::string& dir, int& exit_code) {
    const ToolRun t = run_tool("--json - '" + dir + "'");
    exit_code = t.exit_code;
    try {
        return nlohmann::json::parse(t.out);
    } catch (const std::exception&) {
        ADD_FAILURE() << "no JSON from ktr620record: " << t.out;
        return {};
    }
}

const nlohmann::json& phase_of(const nlohmann::json& r, const std::string& name) {
    for (const nlohmann::json& p : r["phases"])
        if (p["name"] == name) return p;
    static const nlohmann::json none;
    ADD_FAILURE() << "no phase " << name;
    return none;
}

bool has_error_line(const nlohmann::json& phase, const std::string& text) {
    for (const nlohmann::json& e : phase["errors"])
        if (e["text"].get<std::string>().find(text) != std::string::npos) return true;
    return false;
}

// The phases of a record in the order of the run: those before the tests,
// then one for each row of the board's tests.
const std::vector<std::string> kPhases = [] {
    std::vector<std::string> phases(std::begin(kPhasesBeforeTests), std::end(kPhasesBeforeTests));
    for (const BoardTest& test : kBoardTests) phases.push_back(test.phase);
    return phases;
}();

RunResult healthy_run() {
    RunSetup setup;
    setup.board = kTestBoard;
    setup.files["check1.cfg"] = kAllOn;
    setup.keys = kCableKeys;
    setup.keysAfter = kFirstCablePrompt;
    return runUtility(setup);
}

TEST(RecordOfRuns, HealthyRunPassesWithEveryMeasurement) {
    const RunResult run = healthy_run();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    int code = -1;
    const nlohmann::json r = record_of(run.dir, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(r["outcome"], "PASS");
    EXPECT_EQ(r["error_count"], 0);
    EXPECT_EQ(r["dut_id"], "00042");
    EXPECT_EQ(r["board"]["pld_version"], "1.2.3");
    EXPECT_EQ(r["board"]["bus"], "3");
    EXPECT_EQ(r["configuration"]["sdrcon"], "0x7A93");
    EXPECT_TRUE(r["unrecognised"].empty()) << r["unrecognised"].dump(1);
    ASSERT_EQ(r["phases"].size(), kPhases.size());
    for (size_t i = 0; i < kPhases.size(); ++i) {
        EXPECT_EQ(r["phases"][i]["name"], kPhases[i]);
        EXPECT_EQ(r["phases"][i]["outcome"], "PASS") << kPhases[i];
        EXPECT_TRUE(r["phases"][i]["errors"].empty()) << kPhases[i];
    }
    for (const char* rate :
         {"host_port_write", "host_port_read", "dpram_write", "dpram_read", "fifo_bus_read", "fifo_bus_write",
          "fifo_link_read", "fifo_link_write", "put_msg", "get_msg"})
        EXPECT_EQ(phase_of(r, "host_exchange")["measurements"][rate]["units"], "MB/s") << rate;
    EXPECT_TRUE(phase_of(r, "host_stream")["measurements"].contains("stream_rate"));
    EXPECT_EQ(phase_of(r, "interrupts")["measurements"]["irq"]["value"], 10.0);
    EXPECT_EQ(phase_of(r, "interrupts")["measurements"]["pc_to_dsp_signals"]["value"], 256.0);
    EXPECT_TRUE(phase_of(r, "fft")["measurements"].contains("fft_cycles"));
    EXPECT_EQ(phase_of(r, "identification")["measurements"]["dsp_clock_mhz"]["value"], 300.0);

    // The one-line form, and a limit the run is outside of.
    const ToolRun line = run_tool("'" + run.dir + "'");
    EXPECT_EQ(line.exit_code, 0);
    EXPECT_NE(line.out.find("00042"), std::string::npos) << line.out;
    EXPECT_NE(line.out.find("PASS"), std::string::npos) << line.out;
    const std::string limits = run.dir + "/limits.toml";
    std::ofstream(limits) << "[fft_cycles]\nmax = 100\n";
    const ToolRun judged = run_tool("--limits '" + limits + "' --json - '" + run.dir + "'");
    EXPECT_EQ(judged.exit_code, 1) << judged.out;
    const nlohmann::json jr = nlohmann::json::parse(judged.out);
    EXPECT_EQ(jr["outcome"], "FAIL");
    EXPECT_EQ(phase_of(jr, "fft")["outcome"], "FAIL");
    EXPECT_EQ(phase_of(jr, "fft")["measurements"]["fft_cycles"]["outcome"], "FAIL");
}

// The same run's logs with LF and with Windows' CR LF line ends give the
// same record apart from `source` (the native build writes LF, the Windows
// build under Wine CR LF: each copy is made from whichever it wrote).
TEST(RecordOfRuns, WindowsLineEndsGiveTheSameRecord) {
    const RunResult run = healthy_run();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const fs::path lf_dir = fs::path(run.dir) / "linux";
    const fs::path crlf_dir = fs::path(run.dir) / "windows";
    fs::create_directories(lf_dir);
    fs::create_directories(crlf_dir);
    for (const char* name : {"protoc1.log", "screen1.log"}) {
        std::ifstream in(fs::path(run.dir) / name, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string lf, crlf;
        for (size_t i = 0; i < written.size(); ++i)
            if (!(written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n')) lf += written[i];
        for (const char c : lf) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        std::ofstream(lf_dir / name, std::ios::binary) << lf;
        std::ofstream(crlf_dir / name, std::ios::binary) << crlf;
    }
    int code_lf = -1, code_crlf = -1;
    nlohmann::json lf = record_of((lf_dir / "protoc1.log").string(), code_lf);
    nlohmann::json crlf = record_of(crlf_dir.string(), code_crlf);
    EXPECT_EQ(code_lf, code_crlf);
    EXPECT_EQ(lf["source"]["protocol"]["line_ends"], "LF");
    EXPECT_EQ(crlf["source"]["protocol"]["line_ends"], "CRLF");
    EXPECT_EQ(crlf["source"]["screen"]["line_ends"], "CRLF");
    lf.erase("source");
    crlf.erase("source");
    EXPECT_EQ(lf, crlf);
}

struct FaultRow {
    const char* name;
    BoardKeys board;
    std::string keys = kCableKeys;
    std::string keys_after = kFirstCablePrompt;
    const char* outcome = "FAIL";
    int exit_code = 1;
    const char* phase = "";
    std::string error_line;  // one of the phase's error lines, as the record holds it (UTF-8)
};

const FaultRow kFaults[] = {
    {"internal_stuck_cells",
     {{"internal.stuck_cells", "[{ address = 0x100123, bits = 0x100, stuck_at = 1 }]"}},
     "\x1b\x1b\x1b" + kCableKeys,
     kBlockPrompt,
     "FAIL",
     1,
     "internal_memory",
     "00100123: Записано 00000008 != прочитано 00000108"},
    {"sdram_stuck_cells",
     {{"sdram.stuck_cells", "[{ address = 0x04000800, stuck_at = 0 }]"}},
     kCableKeys,
     kFirstCablePrompt,
     "FAIL",
     1,
     "sdram",
     "### ОШИБКА: адрес 0x04000800: 0xFFFFFFFE != 0x00000000"},
    {"fft_stuck_low_result_bits",
     {{"fft.stuck_low_result_bits", "0x400000"}},
     kCableKeys,
     kFirstCablePrompt,
     "FAIL",
     1,
     "fft",
     "### ОШИБКА ВЫЧИСЛЕНИЯ БПФ."},
    {"links_missing_cables",
     {{"links.missing_cables", "[\"1-2\"]"}},
     kCableKeys,
     kFirstCablePrompt,
     "FAIL",
     1,
     "ext_links",
     "TЕСТ ВНЕШНИХ ЛИНКОВ ЗАВЕРШЕН. ОШИБОК - 1"},
    {"pld_stuck_low_data_bits",
     {{"pld.stuck_low_data_bits", "0x8"}},
     kCableKeys,
     kFirstCablePrompt,
     "FAIL",
     1,
     "pld",
     "### ОШИБКА: неверные данные из ПЛИС: 0x00000007 != 0x0000000F"},
    // A fatal failure of a test: the run ends without its verdict, on a failure.
    {"dpram_dead_words",
     {{"dpram.dead_words", "[20]"}},
     kCableKeys,
     kFirstCablePrompt,
     "FAIL",
     1,
     "host_exchange",
     "20. #ОШИБКА:  00000014 - FFFFFFFF"},
};

class RecordOfFaults : public testing::TestWithParam<FaultRow> {};

void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.name;
}

TEST_P(RecordOfFaults, FailingPhaseIsNamedWithItsErrorLines) {
    const FaultRow& row = GetParam();
    RunSetup setup;
    setup.board = testBoard(row.board);
    setup.files["check1.cfg"] = kAllOn;
    setup.keys = row.keys;
    setup.keysAfter = row.keys_after;
    const RunResult run = runUtility(setup);
    ASSERT_FALSE(run.timedOut);
    int code = -1;
    const nlohmann::json r = record_of(run.dir, code);
    EXPECT_EQ(code, row.exit_code);
    EXPECT_EQ(r["outcome"], row.outcome);
    const nlohmann::json& failing = phase_of(r, row.phase);
    EXPECT_EQ(failing["outcome"], "FAIL");
    EXPECT_TRUE(has_error_line(failing, row.error_line)) << failing["errors"].dump(1);
    EXPECT_TRUE(r["unrecognised"].empty()) << r["unrecognised"].dump(1);
    // Every other phase with error lines is one the fault reaches; before
    // the failing one, every phase passed.
    for (const nlohmann::json& p : r["phases"]) {
        if (p["name"] == row.phase) break;
        EXPECT_EQ(p["outcome"], "PASS") << p["name"];
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, RecordOfFaults, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultRow>& info) {
                             return std::string(info.param.name);
                         });

TEST(RecordOfRuns, RunEndedByCtrlCIsAborted) {
    RunSetup setup;
    setup.board = testBoard({{"host_signal.lose_every", "100"}});
    setup.files["check1.cfg"] = kAllOn;
    setup.keepInputOpen = true;
    setup.interruptAfter = "KXL_load(257, 0, \"pcdspint.ldr\", 0, 0) = 0\nKXL_start(257, -1) = 0\n";
    const RunResult run = runUtility(setup);
    ASSERT_EQ(run.exitCode, 255) << run.errors;
    int code = -1;
    const nlohmann::json r = record_of(run.dir, code);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(r["outcome"], "ABORTED");
    EXPECT_TRUE(r["error_count"].is_null());
    EXPECT_EQ(phase_of(r, "host_stream")["outcome"], "PASS");
    EXPECT_EQ(phase_of(r, "interrupts")["outcome"], "ABORTED");
    EXPECT_EQ(phase_of(r, "internal_memory")["outcome"], "NOT_REACHED");
    EXPECT_EQ(phase_of(r, "pld")["outcome"], "NOT_REACHED");
}

TEST(RecordOfRuns, InputsThatAreNoRunsAreNamedWithExitCode3) {
    const RunResult run = healthy_run();
    const fs::path odd = fs::path(run.dir) / "odd";
    fs::create_directories(odd);
    std::ofstream(odd / "protoc2.log") << "not a log\n";
    const ToolRun t = run_tool("'" + (odd / "protoc2.log").string() + "' '" + run.dir + "/nowhere'");
    EXPECT_EQ(t.exit_code, 3);
    EXPECT_NE(t.out.find("protoc2.log: is not a log of ktr620test"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("nowhere"), std::string::npos) << t.out;
    // A protocol log alone: read, with a note.
    fs::remove(fs::path(run.dir) / "screen1.log");
    int code = -1;
    const nlohmann::json r = record_of(run.dir, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(r["source"]["screen"]["present"], false);
    ASSERT_FALSE(r["notes"].empty());
}

// An archive searched with --summary: its runs read one by one in the
// order of their paths; one run found gives a record by itself, more an
// array; a folder without runs is named (exit code 3) and the others are
// still written.
TEST(RecordOfRuns, ArchiveIsReadRunByRunInTheOrderOfItsPaths) {
    const RunResult run = healthy_run();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const fs::path archive = fs::path(run.dir) / "archive";
    for (const char* pc : {"pc2", "pc1"}) {
        fs::create_directories(archive / pc);
        for (const char* name : {"protoc1.log", "screen1.log"})
            fs::copy_file(fs::path(run.dir) / name, archive / pc / name);
    }
    fs::create_directories(archive / "empty");
    const std::string out = (fs::path(run.dir) / "summary").string();

    ToolRun t = run_tool("--json - --summary '" + out + "' '" + (archive / "pc2").string() + "'");
    EXPECT_EQ(t.exit_code, 0) << t.out;
    const nlohmann::json one = nlohmann::json::parse(t.out, nullptr, false);
    ASSERT_TRUE(one.is_object()) << t.out;
    EXPECT_EQ(one["source"]["protocol"]["path"], (archive / "pc2" / "protoc1.log").string());

    const std::string json = (fs::path(run.dir) / "records.json").string();
    t = run_tool("--json '" + json + "' --summary '" + out + "' '" + archive.string() + "' '" +
                 (archive / "empty").string() + "'");
    EXPECT_EQ(t.exit_code, 3);
    EXPECT_NE(t.out.find("empty: holds no protocol log"), std::string::npos) << t.out;
    std::ifstream in(json);
    const nlohmann::json all = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(all.is_array()) << t.out;
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["source"]["protocol"]["path"], (archive / "pc1" / "protoc1.log").string());
    EXPECT_EQ(all[1]["source"]["protocol"]["path"], (archive / "pc2" / "protoc1.log").string());
}

// An output that is one of the logs read, however named, is refused, and
// the log stays as it was.
TEST(RecordOutputs, AnOutputThatIsALogReadIsRefusedAndTheLogKept) {
    const RunResult run = healthy_run();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const fs::path dir = run.dir;
    const std::string protocol = bytes_of(dir / "protoc1.log"), screen = bytes_of(dir / "screen1.log");
    ASSERT_FALSE(protocol.empty());
    fs::create_directories(dir / "sub");
    fs::create_hard_link(dir / "screen1.log", dir / "hard.xml");
    struct Row {
        const char* option;
        std::string output, input;
    };
    const Row rows[] = {
        {"--json", (dir / "protoc1.log").string(), (dir / "protoc1.log").string()},  // the README's example
        {"--junit", (dir / "protoc1.log").string(), dir.string()},
        {"--json", (dir / "sub" / ".." / "screen1.log").string(), dir.string()},  // another spelling
        {"--junit", (dir / "hard.xml").string(), dir.string()},                   // a hard link
    };
    for (const Row& r : rows) {
        const ToolRun t = run_tool(std::string(r.option) + " '" + r.output + "' '" + r.input + "'");
        EXPECT_EQ(t.exit_code, 3) << r.option << " " << r.output << ": " << t.out;
        EXPECT_NE(t.out.find("would destroy the log"), std::string::npos) << t.out;
        EXPECT_EQ(bytes_of(dir / "protoc1.log"), protocol) << r.option << " " << r.output;
        EXPECT_EQ(bytes_of(dir / "screen1.log"), screen) << r.option << " " << r.output;
        EXPECT_EQ(hidden_files(dir), std::vector<std::string>{}) << r.output;
    }
    // Two outputs that are one file, existing or not: refused as well.
    for (const char* name : {"new.xml", "hard.xml"}) {
        const ToolRun t = run_tool("--json '" + (dir / name).string() + "' --junit '" +
                                   (dir / "sub" / ".." / name).string() + "' '" + dir.string() + "'");
        EXPECT_EQ(t.exit_code, 3) << t.out;
        EXPECT_NE(t.out.find("name the same file"), std::string::npos) << t.out;
        EXPECT_FALSE(fs::exists(dir / "new.xml"));
    }
}

// A disk that fills up while an output is written (here a limit on the
// size of a file, as a full disk answers: "File too large"): exit 3 with
// the output named, the previous file left whole, no temporary file left.
TEST(RecordOutputs, AFullDiskLeavesThePreviousFile) {
    const RunResult run = healthy_run();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const fs::path dir = run.dir;
    const fs::path out = dir / "out";
    fs::create_directories(out / "summary");
    const std::string previous = "the previous file\n";
    const std::vector<std::pair<std::string, fs::path>> rows = {
        {"--json '" + (out / "runs.json").string() + "'", out / "runs.json"},
        {"--junit '" + (out / "runs.xml").string() + "'", out / "runs.xml"},
        {"--summary '" + (out / "summary").string() + "'", out / "summary" / "summary.html"},
    };
    for (const auto& [option, file] : rows) {
        std::ofstream(file, std::ios::binary) << previous;
        // 2 blocks of 512 bytes: less than any record; the signal that
        // would end the tool ignored, so that the write fails instead.
        const ToolRun t = run_shell("trap '' XFSZ; ulimit -f 2; exec " + kTool + " " + option + " '" +
                                    dir.string() + "' 2>&1");
        EXPECT_EQ(t.exit_code, 3) << option << ": " << t.out;
        EXPECT_NE(t.out.find("File too large"), std::string::npos) << t.out;
        EXPECT_NE(t.out.find(file.filename().string()), std::string::npos) << t.out;
        EXPECT_EQ(bytes_of(file), previous) << option;
        EXPECT_EQ(hidden_files(file.parent_path()), std::vector<std::string>{}) << option;
        // Given room, the same command puts the whole file in place.
        const ToolRun whole = run_shell(kTool + " " + option + " '" + dir.string() + "' 2>&1");
        EXPECT_EQ(whole.exit_code, 0) << whole.out;
        EXPECT_NE(bytes_of(file), previous);
    }
}

// The lines on standard output that cannot be written: an error, not
// silence.
TEST(RecordOutputs, AStandardOutputThatIsFullOrClosedIsAnError) {
    const RunResult run = healthy_run();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string shells[] = {
        kTool + " '" + run.dir + "' 2>&1 >/dev/full",
        kTool + " --json - '" + run.dir + "' 2>&1 >/dev/full",
        kTool + " '" + run.dir + "' 2>&1 >&-",
        kTool + " --junit - '" + run.dir + "' 2>&1 >&-",
    };
    for (const std::string& shell : shells) {
        const ToolRun t = run_shell(shell);
        EXPECT_EQ(t.exit_code, 3) << shell << ": " << t.out;
        EXPECT_NE(t.out.find("standard output"), std::string::npos) << shell << ": " << t.out;
    }
}

// No run read: no JSON and no JUnit document that a CI could take for a
// pass, neither a file nor on standard output.
TEST(RecordOutputs, NoRunReadWritesNoRecords) {
    const RunResult run = healthy_run();
    const fs::path dir = run.dir;
    fs::create_directories(dir / "empty");
    std::ofstream(dir / "empty" / "protoc1.log") << "not a log\n";
    const std::string none = (dir / "nowhere").string(), bad = (dir / "empty" / "protoc1.log").string();
    ToolRun t = run_tool("--json '" + (dir / "runs.json").string() + "' --junit '" +
                         (dir / "runs.xml").string() + "' '" + none + "' '" + bad + "'");
    EXPECT_EQ(t.exit_code, 3) << t.out;
    EXPECT_NE(t.out.find("no run could be read"), std::string::npos) << t.out;
    EXPECT_FALSE(fs::exists(dir / "runs.json"));
    EXPECT_FALSE(fs::exists(dir / "runs.xml"));
    EXPECT_EQ(hidden_files(dir), std::vector<std::string>{});
    for (const char* option : {"--json -", "--junit -"}) {
        t = run_shell(kTool + " " + option + " '" + none + "' 2>/dev/null");
        EXPECT_EQ(t.exit_code, 3);
        EXPECT_EQ(t.out, "") << option;
    }
}

// A summary's page shows each text from a path or a log as text: a run
// folder named as markup is listed as it is named.
TEST(RecordOutputs, ASummaryShowsAFolderNamedAsMarkupAsText) {
    const RunResult run = healthy_run();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const fs::path dir = run.dir;
    const fs::path odd = dir / "archive" / "<script>alert(1)</script>";
    fs::create_directories(odd);
    fs::copy_file(dir / "screen1.log", odd / "screen1.log");
    const std::string protocol = bytes_of(dir / "protoc1.log");
    std::ofstream(odd / "protoc1.log", std::ios::binary) << protocol.substr(0, protocol.size() / 2);  // cut
    const ToolRun t =
        run_tool("--summary '" + (dir / "report").string() + "' '" + (dir / "archive").string() + "'");
    EXPECT_EQ(t.exit_code, 2) << t.out;
    const std::string page = bytes_of(dir / "report" / "summary.html");
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;/protoc1.log"), std::string::npos) << page;
    EXPECT_NE(bytes_of(dir / "report" / "summary.csv").find("/<script>alert(1)</script>/protoc1.log"),
              std::string::npos);
}

}  // namespace
