// The Ctrl-C matrix: Ctrl-C at every point where the run waits (a key
// prompt, a library wait without limit, a program load) or spends its time
// (the loops of transfers, messages and memory passes) ends the run
// cleanly: exit code -1, the board closed and the library released as the
// last two calls begun (the library's call log shows no call of the run
// begun once the close had begun), the terminal as it was, no verdict, and
// both logs holding every line written before the signal, byte for byte as
// a run without the signal writes them.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/call_log.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_texts.h"
#include "tests/e2e/log_prefix.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

struct StopPoint {
    const char* name = "";
    BoardKeys board = {};          // the board, beyond the test board
    BoardKeys hold = {};           // what holds the run at the point: left out of the run without the signal
    std::string waitsAfter = "";   // Ctrl-C 200 ms after the trace holds this
    std::string consoleEnd = "";   // the console's last text before the signal
    std::string progress = "";     // a loop's progress marks that may follow it (a regular expression)
    std::string screenEnd = "";    // the screen log's last text before the signal
    std::string protocolEnd = "";  // the protocol log's, when it differs from the screen log's
    std::string unfinished = "";   // a call that had not returned when the board was closed
    int secondInterruptMs = -1;    // a second Ctrl-C during the abort
    // The run without the signal: its keys, typed once the console shows `keysAfter`.
    std::string keys = kCableKeys;
    std::string keysAfter = kFirstCablePrompt;
    bool typed = false;  // the run with the signal gets the keys too (a point after the cable prompts)
    std::string selection = kAllOn;
};

std::string hung(const std::string& program) {
    return "[\"" + program + "\"]";
}
std::string loaded(const std::string& program) {
    return "KXL_load(257, 0, \"" + program + "\", 0, 0) = 0\n";
}
// The log text of the rate measurements up to the heading of measurement `index`.
std::string measuredLog(int index) {
    return measurements(index).protocol + kMeasurements[index].heading;
}

// The first calls of a program that runs: its load and its start.
std::string started(const std::string& program, int startArgument) {
    return loaded(program) + "KXL_start(257, " + std::to_string(startArgument) + ") = 0\n";
}

const std::string kEsc = "\x1b";
const std::string kMarks = "-*";                // a rate measurement's marks
const std::string kSpinner = "(\r[|/\\\\-])*";  // the memory passes' spinner
const std::string kSteps = "(\r[0-9]+)*";       // the SDRAM test's step numbers
const std::string kCablePrompt = kFirstCablePrompt + "\nи нажмите любую клавишу . . .";
const std::string kConfigShown = kConfigTitle + kDpramLines;

const StopPoint kPoints[] = {
    // Key prompts.
    {.name = "start_up_failure_prompt",
     .board = {{"driver.init_status", "-1"}},
     .waitsAfter = "KXL_init(",
     .consoleEnd = kInitFailed + kPrompt,
     .screenEnd = kInitFailed,
     .keys = "k",
     .keysAfter = kPrompt},
    // Bit 8 of a word of block 2 stuck at 0: the first pass over the block fails at once.
    {.name = "memory_block_prompt",
     .board = {{"internal.stuck_cells", "[{ address = 0x100123, bits = 0x100, stuck_at = 0 }]"}},
     .waitsAfter =
         "KXL_readRAM(257, 0, 0x100000, buf, 4096, 4) = 0\nKXL_writeRAM(257, 0, 0x100000, buf, 4096, 4) = 0\n",
     .consoleEnd = kBlockPrompt,
     .screenEnd = kBlockError + mismatchLine(0x100123, 0xFFFFFFF7, 0xFFFFFEF7),
     .protocolEnd = kMemoryTitle + kInternalTitle,
     .keys = kEsc + kEsc + kEsc + kEsc + kEsc + kCableKeys,
     .keysAfter = kBlockPrompt},
    {.name = "link_cable_prompt",
     .waitsAfter = "KXL_getMsg(257, 0, buf, &8192, -1) = 0\n",
     .consoleEnd = kCablePrompt,
     .screenEnd = kLinksTitle},
    // Library waits without limit on a program that never answers.
    {.name = "csdram_signal",
     .hold = {{"dsp.hung_programs", hung("csdram.ldr")}},
     .waitsAfter = loaded("csdram.ldr"),
     .consoleEnd = kConfigShown,
     .screenEnd = kConfigShown,
     .unfinished = "KXL_signalGrab("},
    {.name = "rfifo_read",
     .hold = {{"dsp.hung_programs", hung("rfifo.ldr")}},
     .waitsAfter = loaded("rfifo.ldr"),
     .consoleEnd = kMeasurements[4].heading,
     .screenEnd = measuredLog(4),
     .unfinished = "KXL_readFIFO("},
    {.name = "wfifo_write",
     .hold = {{"dsp.hung_programs", hung("wfifo.ldr")}},
     .waitsAfter = loaded("wfifo.ldr"),
     .consoleEnd = kMeasurements[5].heading,
     .screenEnd = measuredLog(5),
     .unfinished = "KXL_writeFIFO("},
    {.name = "rfifol_read",
     .hold = {{"dsp.hung_programs", hung("rfifol.ldr")}},
     .waitsAfter = loaded("rfifol.ldr"),
     .consoleEnd = kMeasurements[6].heading,
     .screenEnd = measuredLog(6),
     .unfinished = "KXL_readFIFO("},
    {.name = "wfifol_write",
     .hold = {{"dsp.hung_programs", hung("wfifol.ldr")}},
     .waitsAfter = loaded("wfifol.ldr"),
     .consoleEnd = kMeasurements[7].heading,
     .screenEnd = measuredLog(7),
     .unfinished = "KXL_writeFIFO("},
    {.name = "drvread_put",
     .hold = {{"dsp.hung_programs", hung("drvread.ldr")}},
     .waitsAfter = loaded("drvread.ldr"),
     .consoleEnd = kMeasurements[8].heading + "--",
     .screenEnd = measuredLog(8)},
    {.name = "drvwrite_get",
     .hold = {{"dsp.hung_programs", hung("drvwrite.ldr")}},
     .waitsAfter = loaded("drvwrite.ldr"),
     .consoleEnd = kMeasurements[9].heading,
     .screenEnd = measuredLog(9),
     .unfinished = "KXL_getMsg("},
    {.name = "pcdspint_signal",
     .hold = {{"dsp.hung_programs", hung("pcdspint.ldr")}},
     .waitsAfter = loaded("pcdspint.ldr"),
     .consoleEnd = kPcToDspTitle + "\n",
     .screenEnd = kPcToDspTitle,
     .unfinished = "KXL_signalGrab("},
    {.name = "dsppcint_signal",
     .hold = {{"dsp.hung_programs", hung("dsppcint.ldr")}},
     .waitsAfter = loaded("dsppcint.ldr"),
     .consoleEnd = kDspToPcTitle + "\n",
     .screenEnd = kDspToPcTitle,
     .unfinished = "KXL_signalGrab("},
    {.name = "sdramtst_get",
     .hold = {{"dsp.hung_programs", hung("sdramtst.ldr")}},
     .waitsAfter = loaded("sdramtst.ldr"),
     .consoleEnd = kMemoryDone + kSdramTitle,
     .screenEnd = kSdramTitle,
     .unfinished = "KXL_getMsg("},
    {.name = "cfft1k_get",
     .hold = {{"dsp.hung_programs", hung("cfft1k.ldr")}},
     .waitsAfter = loaded("cfft1k.ldr"),
     .consoleEnd = kFftTitle,
     .screenEnd = kFftTitle,
     .unfinished = "KXL_getMsg("},
    {.name = "pldtest_get",
     .hold = {{"dsp.hung_programs", hung("pldtest.ldr")}},
     .waitsAfter = loaded("pldtest.ldr"),
     .consoleEnd = kPldTitle,
     .screenEnd = kPldTitle,
     .unfinished = "KXL_getMsg(",
     .typed = true},
    // The first of the stream's polls, on a stream of one block (1 MiB) in ten seconds.
    {.name = "stream_polls",
     .hold = {{"rates.stream", "0.1"}},
     .waitsAfter = "KXL_ctrl(1, 1, 0xe03, buf) = 0\n",
     .consoleEnd = kStreamTitle,
     .screenEnd = kStreamTitle,
     .unfinished = "KXL_ctrl(1, 1, 0xe05, "},
    // A long transfer loop: 16 MiB into the DPRAM at 0.5 MB/s.
    {.name = "dpram_rate_loop",
     .hold = {{"rates.dpram_write", "0.5"}},
     .waitsAfter = "KXL_writeDPRAM(257, 0, 0x100, buf, 1024) = 0\n",
     .consoleEnd = kMeasurements[2].heading + "-",
     .screenEnd = measuredLog(2)},
    // A program load (csdram.ldr, the first one) that takes three seconds.
    {.name = "program_load",
     .hold = {{"dsp.load_ms", "3000"}},
     .waitsAfter = "KXL_readDPRAM(257, 0, 0x80, buf, 4) = 0\n",
     .consoleEnd = kConfigShown,
     .screenEnd = kConfigShown,
     .unfinished = "KXL_load("},
    // Inside the loops of calls that end by themselves, each call a few
    // milliseconds long: the DPRAM passes of the exchange test, 16 MiB read
    // from the DPRAM at 0.5 MB/s, the first internal memory pass at
    // 0.05 MB/s (the host tests off).
    {.name = "dpram_passes",
     .hold = {{"rates.dpram_write", "0.002"}, {"rates.dpram_read", "0.002"}},
     .waitsAfter = "KXL_writeDPRAM(257, 0, 0x0, buf, 4) = 0\n",
     .consoleEnd = kExchangeSections,
     .screenEnd = kExchangeSections},
    {.name = "dpram_read_rate_loop",
     .hold = {{"rates.dpram_read", "0.5"}},
     .waitsAfter = "KXL_readDPRAM(257, 0, 0x100, buf, 1024) = 0\n",
     .consoleEnd = kMeasurements[3].heading,
     .progress = kMarks,
     .screenEnd = measuredLog(3)},
    {.name = "memory_pass",
     .hold = {{"rates.host_port_write", "0.05"}},
     .waitsAfter = "KXL_reset(257, 0) = 0\n",
     .consoleEnd = kMemoryTitle + kInternalTitle + passTitle(0),
     .progress = kSpinner,
     .screenEnd = kMemoryTitle + kInternalTitle + passTitle(0),
     .protocolEnd = kMemoryTitle + kInternalTitle,
     .selection = kHostTestsOff},
    // Inside the loops of calls that wait for the DSP: the FIFO measurements
    // at 1 MB/s (a call every millisecond, a mark every second), the
    // messages of the put measurement at 0.05 MB/s, the SDRAM test's words
    // at 0.005 MB/s (the host tests off).
    {.name = "fifo_read_loop",
     .hold = {{"rates.fifo_bus_read", "1"}},
     .waitsAfter = started("rfifo.ldr", 0),
     .consoleEnd = kMeasurements[4].heading,
     .progress = kMarks,
     .screenEnd = measuredLog(4)},
    {.name = "fifo_write_loop",
     .hold = {{"rates.fifo_link_write", "1"}},
     .waitsAfter = started("wfifol.ldr", 0),
     .consoleEnd = kMeasurements[7].heading,
     .progress = kMarks,
     .screenEnd = measuredLog(7)},
    {.name = "put_message_loop",
     .hold = {{"rates.message_put", "0.05"}},
     .waitsAfter = started("drvread.ldr", -1),
     .consoleEnd = kMeasurements[8].heading,
     .progress = kMarks,
     .screenEnd = measuredLog(8)},
    {.name = "sdram_word_loop",
     .hold = {{"rates.message_get", "0.005"}},
     .waitsAfter = started("sdramtst.ldr", -1) + "KXL_getMsg(257, 0, buf, &4, -1) = 0\n",
     .consoleEnd = kMemoryDone + kSdramTitle + "\n" + kSdramPhaseConsole[0],
     .progress = kSteps,
     .screenEnd = kSdramTitle + kSdramPhaseLog[0],
     .protocolEnd = kMemoryDone + kSdramTitle,
     .selection = kHostTestsOff},
    // A second Ctrl-C while the abort closes the board: the abort completes once.
    {.name = "second_ctrl_c_during_the_abort",
     .hold = {{"dsp.hung_programs", hung("csdram.ldr")}, {"driver.close_ms", "1000"}},
     .waitsAfter = loaded("csdram.ldr"),
     .consoleEnd = kConfigShown,
     .screenEnd = kConfigShown,
     .unfinished = "KXL_signalGrab(",
     .secondInterruptMs = 300},
};

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class CtrlCMatrix : public testing::TestWithParam<StopPoint> {};

void PrintTo(const StopPoint& point, std::ostream* out) {
    *out << point.name;
}

// True when `text` ends with `end` followed by what `progress` matches.
bool endsWith(const std::string& text, const std::string& end, const std::string& progress) {
    const std::regex marks(progress);
    for (size_t at = text.rfind(end); at != std::string::npos;
         at = at == 0 ? std::string::npos : text.rfind(end, at - 1))
        if (std::regex_match(text.substr(at + end.size()), marks)) return true;
    return false;
}

std::string tail(const std::string& text) {
    return text.substr(text.size() > 400 ? text.size() - 400 : 0);
}

TEST_P(CtrlCMatrix, EndsTheRunCleanlyWithCompleteLogs) {
    const StopPoint& point = GetParam();
    RunSetup setup;
    setup.files["check1.cfg"] = point.selection;
    setup.callLog = true;
    BoardKeys board = point.board;
    board.insert(point.hold.begin(), point.hold.end());
    setup.board = testBoard(board);
    setup.terminalInput = !windowsTarget();
    setup.keepInputOpen = true;
    setup.interruptAfter = point.waitsAfter;
    setup.secondInterruptMs = point.secondInterruptMs;
    if (point.typed) {
        setup.keys = point.keys;
        setup.keysAfter = point.keysAfter;
    }
    const RunResult run = runUtility(setup);

    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 255) << run.errors;
    const size_t reached = run.trace.find(point.waitsAfter);
    const size_t closed = run.trace.find("KXL_close(");
    ASSERT_NE(reached, std::string::npos) << tail(run.trace);
    ASSERT_NE(closed, std::string::npos) << tail(run.trace);
    EXPECT_LT(reached, closed);
    EXPECT_NE(run.trace.find("KXL_cleanup()", closed), std::string::npos);
    EXPECT_EQ(countOf(run.trace, "KXL_close("), 1u);
    EXPECT_EQ(countOf(run.trace, "KXL_cleanup()"), 1u);
    EXPECT_EQ(closeAndCleanupEndTheCalls(run.calls), "");
    if (!point.unfinished.empty()) {
        // The call held still: it returned, if at all, only after the close.
        EXPECT_GT(run.trace.find(point.unfinished, reached + point.waitsAfter.size()), closed)
            << tail(run.trace);
    }
    if (setup.terminalInput) {
        EXPECT_TRUE(run.terminalRestored);
    }
    EXPECT_EQ(run.console.find("ТЕСТИРОВАНИЕ ЗАВЕРШЕНО"), std::string::npos);
    EXPECT_TRUE(
        endsWith(maskVaryingFigures(run.console), maskVaryingFigures(point.consoleEnd), point.progress))
        << tail(run.console);

    // The same run without the signal, and without what held it still.
    RunSetup whole = setup;
    whole.board = testBoard(point.board);
    whole.interruptAfter.clear();
    whole.secondInterruptMs = -1;
    whole.callLog = false;
    whole.keys = point.keys;
    whole.keysAfter = point.keysAfter;
    const RunResult reference = runUtility(whole);
    ASSERT_FALSE(reference.timedOut);
    const std::pair<const char*, std::string> logs[] = {
        {"screen1.log", point.screenEnd},
        {"protoc1.log", point.protocolEnd.empty() ? point.screenEnd : point.protocolEnd}};
    for (const auto& [log, end] : logs) {
        SCOPED_TRACE(log);
        const std::string body = logBody(run, log);
        const std::string whole = logBody(reference, log);
        size_t same = 0;
        while (same < body.size() && same < whole.size() && body[same] == whole[same]) ++same;
        EXPECT_EQ(same, body.size()) << "differs from the run without the signal after:\n"
                                     << tail(body.substr(0, same)) << "\nhere:\n"
                                     << body.substr(same, 200) << "\nwhere that run has:\n"
                                     << whole.substr(same, 200);
        EXPECT_TRUE(body.ends_with(maskVaryingFigures(toCp1251(end)))) << tail(body);
    }
}

INSTANTIATE_TEST_SUITE_P(Points, CtrlCMatrix, testing::ValuesIn(kPoints),
                         [](const testing::TestParamInfo<StopPoint>& info) {
                             return std::string(info.param.name);
                         });

// Before the logs exist the run has no abort path yet: Ctrl-C ends the
// process the platform's default way, with no driver call after, and leaves
// the terminal as it was, also at the prompt for a protocol log that cannot
// be created.
TEST(CtrlCMatrixBeforeTheLogs, EndsTheProcessAsTheSignalDoes) {
    if (windowsTarget()) GTEST_SKIP() << "the signal's default end is a POSIX one";
    const std::string noProtocolLog = "\n### ОШИБКА: НЕ МОГУ ОТКРЫТЬ ФАЙЛ ПРОТОКОЛА ИСПЫТАНИЙ.";
    struct Case {
        const char* name;
        BoardKeys board;
        std::map<std::string, std::string> files;
        std::string console;
    };
    const Case cases[] = {
        {"while the options are parsed", {{"driver.display_mode_ms", "3000"}}, {}, ""},
        {"at the prompt for a protocol log that cannot be created",
         {},
         {{"protoc1.log/in-the-way", ""}},
         noProtocolLog + kPrompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        setup.args = {"-V"};
        setup.board = testBoard(c.board);
        setup.files = c.files;
        setup.terminalInput = true;
        setup.interruptAtFirstCall = true;
        setup.interruptDelayMs = 300;
        const RunResult run = runUtility(setup);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 128 + SIGINT);
        EXPECT_TRUE(run.terminalRestored);
        EXPECT_FALSE(run.hasFile("protoc1.log"));
        EXPECT_FALSE(run.hasFile("screen1.log"));
        EXPECT_EQ(run.console, c.console);
        EXPECT_EQ(run.trace.find("KXL_init("), std::string::npos) << run.trace;
    }
}

}  // namespace
