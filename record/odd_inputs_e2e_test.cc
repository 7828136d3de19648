// ktr620record on odd files where a run's logs should be, as a test floor
// meets them: a folder named on a Windows-1251 PC, a FIFO, a device, a
// huge or sparse file, a screen log of NUL bytes, logs converted to UTF-8,
// the same runs named twice.  Never a crash or a hang; a run is read where
// it can be, refused with a clear message where it cannot, counted once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "record/tool_run_test_support.h"
#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

RunResult whole_run(const BoardKeys& board = {}) {
    RunSetup setup;
    setup.board = testBoard(board);
    setup.files["check1.cfg"] = kAllOn;
    setup.keys = kCableKeys;
    setup.keysAfter = kFirstCablePrompt;
    return runUtility(setup);
}

// A copy of a run's two logs in `dir`.
void copy_logs(const RunResult& run, const fs::path& dir) {
    fs::create_directories(dir);
    for (const char* name : {"protoc1.log", "screen1.log"})
        fs::copy_file(fs::path(run.dir) / name, dir / name, fs::copy_options::overwrite_existing);
}

bool has_note(const nlohmann::json& r, const std::string& text) {
    for (const nlohmann::json& n : r["notes"])
        if (n.get<std::string>().find(text) != std::string::npos) return true;
    return false;
}

size_t csv_rows(const fs::path& summary_dir) {
    std::ifstream in(summary_dir / "summary.csv");
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines > 0 ? lines - 1 : 0;
}

// A folder named on a Windows-1251 PC ("Плата"): its bytes are no UTF-8;
// the JSON holds them escaped, never a crash.
TEST(RecordOfOddInputs, FolderNameThatIsNoUtf8IsEscaped) {
    const RunResult run = whole_run();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const fs::path folder = fs::path(run.dir) / "\xCF\xEB\xE0\xF2\xE0";
    copy_logs(run, folder);
    const ToolRun t = run_tool("--json - " + quoted(folder));
    EXPECT_EQ(t.exit_code, 0) << t.err;
    const nlohmann::json r = nlohmann::json::parse(t.out, nullptr, false);
    ASSERT_TRUE(r.is_object()) << t.err << t.out;
    EXPECT_NE(
        r["source"]["protocol"]["path"].get<std::string>().find("\\xCF\\xEB\\xE0\\xF2\\xE0/protoc1.log"),
        std::string::npos)
        << r["source"].dump();
    // The line form and a summary over it too.
    EXPECT_EQ(run_tool(quoted(folder)).exit_code, 0);
    EXPECT_EQ(run_tool("--json - --summary " + quoted(fs::path(run.dir) / "summary") + " " + quoted(folder))
                  .exit_code,
              0);
}

// A FIFO is never opened for reading as a log: a FIFO screen log leaves
// the protocol log's record (with a note), a FIFO protocol log is refused,
// and a search passes a FIFO by.
TEST(RecordOfOddInputs, FifoNeverHangsTheReader) {
    const RunResult run = whole_run();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const fs::path dir = fs::path(run.dir) / "fifo";
    copy_logs(run, dir);
    fs::remove(dir / "screen1.log");
    ASSERT_EQ(mkfifo((dir / "screen1.log").c_str(), 0600), 0);
    ToolRun t = run_tool("--json - " + quoted(dir));
    EXPECT_EQ(t.exit_code, 0) << t.err;
    const nlohmann::json r = nlohmann::json::parse(t.out, nullptr, false);
    ASSERT_TRUE(r.is_object()) << t.err << t.out;
    EXPECT_EQ(r["outcome"], "PASS");
    EXPECT_TRUE(has_note(r, "screen1.log is no regular file")) << r["notes"].dump(1);
    t = run_tool("--summary " + quoted(fs::path(run.dir) / "summary") + " " + quoted(dir));
    EXPECT_EQ(t.exit_code, 0) << t.err;

    const fs::path fifo_protocol = fs::path(run.dir) / "fifo2" / "protoc2.log";
    fs::create_directories(fifo_protocol.parent_path());
    ASSERT_EQ(mkfifo(fifo_protocol.c_str(), 0600), 0);
    t = run_tool(quoted(fifo_protocol));
    EXPECT_EQ(t.exit_code, 3);
    EXPECT_NE(t.err.find("protoc2.log: is no regular file"), std::string::npos) << t.err;
}

// A log linked to /dev/zero, a sparse file of 2 GB and a log of one line
// of 100 MB: each refused at once, saying why.
TEST(RecordOfOddInputs, DeviceAndHugeLogsAreRefused) {
    const RunResult run = whole_run();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const fs::path zero = fs::path(run.dir) / "zero";
    copy_logs(run, zero);
    fs::remove(zero / "protoc1.log");
    fs::create_symlink("/dev/zero", zero / "protoc1.log");
    ToolRun t = run_tool(quoted(zero / "protoc1.log"));
    EXPECT_EQ(t.exit_code, 3);
    EXPECT_NE(t.err.find("is no regular file"), std::string::npos) << t.err;

    const fs::path sparse = fs::path(run.dir) / "sparse";
    copy_logs(run, sparse);
    fs::resize_file(sparse / "protoc1.log", 2ull << 30);
    t = run_tool(quoted(sparse));
    EXPECT_EQ(t.exit_code, 3);
    EXPECT_NE(t.err.find("protoc1.log: holds more than 16 MiB"), std::string::npos) << t.err;

    const fs::path long_line = fs::path(run.dir) / "long";
    copy_logs(run, long_line);
    {
        std::ofstream out(long_line / "screen1.log", std::ios::binary | std::ios::app);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 100; ++i) out << block;
    }
    t = run_tool(quoted(long_line));
    EXPECT_EQ(t.exit_code, 3);
    EXPECT_NE(t.err.find("screen1.log: holds more than 16 MiB"), std::string::npos) << t.err;
}

// A screen log of NUL bytes (a power loss): the protocol log's record, its
// FAIL kept, the damage noted.
TEST(RecordOfOddInputs, ScreenLogOfNulBytesLeavesTheProtocolLogsRecord) {
    const RunResult run = whole_run({{"pld.stuck_low_data_bits", "0x8"}});
    const fs::path dir = run.dir;
    write_bytes(dir / "screen1.log", std::string(8192, '\0'));
    const ToolRun t = run_tool("--json - " + quoted(dir));
    EXPECT_EQ(t.exit_code, 1) << t.err;
    const nlohmann::json r = nlohmann::json::parse(t.out, nullptr, false);
    ASSERT_TRUE(r.is_object()) << t.err << t.out;
    EXPECT_EQ(r["outcome"], "FAIL");
    EXPECT_EQ(r["failing_phase"], "pld");
    EXPECT_EQ(r["source"]["screen"]["present"], false);
    EXPECT_TRUE(has_note(r, "screen1.log holds nothing but 8192 NUL bytes")) << r["notes"].dump(1);
}

// Logs converted to UTF-8 (iconv): the message says so and how to go back.
TEST(RecordOfOddInputs, LogsConvertedToUtf8AreNamedAsSuch) {
    const RunResult run = whole_run();
    const fs::path dir = fs::path(run.dir) / "utf8";
    fs::create_directories(dir);
    for (const char* name : {"protoc1.log", "screen1.log"})
        ASSERT_EQ(std::system(("iconv -f WINDOWS-1251 -t UTF-8 " + quoted(fs::path(run.dir) / name) + " > " +
                               quoted(dir / name))
                                  .c_str()),
                  0);
    const ToolRun t = run_tool(quoted(dir));
    EXPECT_EQ(t.exit_code, 3);
    EXPECT_NE(t.err.find("protoc1.log: is not read as a log of ktr620test: it looks like UTF-8 text"),
              std::string::npos)
        << t.err;
    EXPECT_NE(t.err.find("iconv -f UTF-8 -t WINDOWS-1251"), std::string::npos) << t.err;
}

// The same folder twice, a folder inside another searched one, a run's
// folder and its protocol log: each run counted once.
TEST(RecordOfOddInputs, RunsNamedTwiceAreCountedOnce) {
    const RunResult run = whole_run();
    const fs::path archive = fs::path(run.dir) / "archive";
    copy_logs(run, archive / "pc1");
    copy_logs(run, archive / "pc2");
    const fs::path summary = fs::path(run.dir) / "summary";
    ToolRun t = run_tool("--summary " + quoted(summary) + " " + quoted(archive) + " " + quoted(archive) +
                         " " + quoted(archive / "pc1") + " " + quoted(archive / "pc2" / "protoc1.log"));
    EXPECT_EQ(t.exit_code, 0) << t.err;
    EXPECT_EQ(csv_rows(summary), 2u);
    EXPECT_NE(t.err.find("counted once"), std::string::npos) << t.err;

    t = run_tool("--json - " + quoted(archive / "pc1") + " " + quoted(archive / "pc1" / "protoc1.log") + " " +
                 quoted(fs::path(run.dir) / "archive" / "." / "pc1"));
    EXPECT_EQ(t.exit_code, 0) << t.err;
    const nlohmann::json r = nlohmann::json::parse(t.out, nullptr, false);
    EXPECT_TRUE(r.is_object()) << t.out;  // one record, not an array of three
}

}  // namespace
