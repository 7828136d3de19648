// The host data exchange test and the exchange rate measurements: the
// passing board, every data error that ends the process, the DSP programs
// of the measurements missing or silent, and continuous mode.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/host_texts.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

const std::string kOnlyHost = selectionWith({"HOST"});
const ChannelText kAfterExchange = kSkipHstream + kSkipInterrupts + kAfterHostTests;

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The trace of the host tests alone: what comes before the memory tests,
// which begin with a reset and a write into internal memory block 0.
std::string hostSection(const std::string& trace) {
    const size_t memory = trace.find("KXL_reset(257, 0) = 0\nKXL_writeRAM(257, 0, 0x0, ");
    return memory == std::string::npos ? trace : trace.substr(0, memory);
}

RunResult runHost(const BoardKeys& board, const RunSetup& base = {}) {
    RunSetup setup = base;
    setup.board = testBoard(board);
    setup.files["check1.cfg"] = kOnlyHost;
    return runUtility(setup);
}

TEST(HostExchange, PassingBoardsRunEverySectionAndMeasurement) {
    struct Case {
        const char* name;
        BoardKeys board;
    };
    const Case cases[] = {
        {"healthy", {}},
        {"DPRAM word 8 reads wrong: not part of the decision", {{"dpram.dead_words", "[8]"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = runHost(c.board);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        expectChannels(run, healthyRun(exchangeTest() + kAfterExchange));
    }
}

// Each path is driven with the calls and arguments the measurements name,
// as often as they name them; the message programs start with -1 and a
// reset ends the test.
TEST(HostExchange, CallsOfTheSectionsAndMeasurements) {
    const RunResult run = runHost({});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::pair<std::string, size_t> calls[] = {
        {"KXL_poke(257, 0, 0x80000, 0x12345678) = 0\nKXL_poke(257, 0, 0x80001, 0xedcba987) = 0\n"
         "KXL_peek(257, 0, 0x80000) = 0x12345678\n",
         1},
        {"KXL_writeRAM(257, 0, 0x80000, buf, 16384, 1) = 0\n", 1 + 256},
        {"KXL_readRAM(257, 0, 0x80000, buf, 16384, 1) = 0\n", 1 + 256},
        {"KXL_writeDPRAM(257, 0, 0x1fc, buf, 4) = 0\n", 100},
        {"KXL_readDPRAM(257, 0, 0x1fc, buf, 4) = 0\n", 100},
        {"KXL_writeDPRAM(257, 0, 0x100, buf, 1024) = 0\n", 16384},
        {"KXL_readDPRAM(257, 0, 0x100, buf, 1024) = 0\n", 16384},
        {"KXL_readFIFO(257, 0, 8, buf, 1024, -1) = 0\n", 2 * 16384},
        {"KXL_writeFIFO(257, 0, 8, buf, 1024, -1) = 0\n", 2 * 16384},
        {"KXL_load(257, 0, \"rfifo.ldr\", 0, 0) = 0\nKXL_start(257, 0) = 0\n", 1},
        {"KXL_load(257, 0, \"wfifol.ldr\", 0, 0) = 0\nKXL_start(257, 0) = 0\n", 1},
        {"KXL_load(257, 0, \"drvread.ldr\", 0, 0) = 0\nKXL_start(257, -1) = 0\n", 1},
        {"KXL_putMsg(257, 0, buf, &16384, -1) = 0\n", 64},
        {"KXL_load(257, 0, \"drvwrite.ldr\", 0, 0) = 0\nKXL_start(257, -1) = 0\n", 1},
        {"KXL_getMsg(257, 0, buf, &16384, -1) = 0\n", 64},
        {"KXL_getMsg(257, 0, buf, &16384, -1) = 0\nKXL_reset(257, 0) = 0\n", 1},
    };
    const std::string host = hostSection(run.trace);
    EXPECT_TRUE(host.ends_with("KXL_reset(257, 0) = 0\n")) << host.substr(host.size() - 200);
    for (const auto& [call, times] : calls) EXPECT_EQ(countOf(host, call), times) << call;
}

// A data error ends the process at once: the error lines, no verdict, the
// board left open.
TEST(HostExchange, DataErrorsEndTheProcessWithTheirMismatchList) {
    struct Case {
        const char* name;
        BoardKeys board;
        std::string sections;  // the sections reached
        std::string lines;     // the error lines
    };
    const std::string upToBlock = kExchangeTitle + kWordsSection + kBlockSection;
    const std::string upToDpram = upToBlock + kDpramSection;
    std::string everyWord = "[0";
    for (int k = 1; k < 20; ++k) everyWord += ", " + std::to_string(k);
    std::string eighteenLines;
    for (int k = 0; k <= 17; ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "\n%d. #ОШИБКА:  %08X - FFFFFFFF", k, k);
        eighteenLines += line;
    }
    const Case cases[] = {
        {"0x80001 lands on 0x80000",
         {{"host_port.stuck_low_address_bits", "0x1"}},
         kExchangeTitle + kWordsSection,
         kInterfaceError + "\n### записано 0x12345678 != прочитано EDCBA987"},
        {"differences only above 16: one line",
         {{"internal_memory.bad_cells", "[0x80011, 0x80020]"}},
         upToBlock,
         kInterfaceError + "\n17. # ОШИБКА:  00000011 != FFFFFFFF"},
        {"the list stops after the first index above 16",
         {{"internal_memory.bad_cells", "[0x80003, 0x80009, 0x80028, 0x80032]"}},
         upToBlock,
         kInterfaceError + "\n3. # ОШИБКА:  00000003 != FFFFFFFF" + "\n9. # ОШИБКА:  00000009 != FFFFFFFF" +
             "\n40. # ОШИБКА:  00000028 != FFFFFFFF"},
        {"word 8 is listed with another",
         {{"dpram.dead_words", "[8, 20]"}},
         upToDpram,
         kDpramError + "\n8. #ОШИБКА:  00000008 - FFFFFFFF" + "\n20. #ОШИБКА:  00000014 - FFFFFFFF"},
        {"every word wrong: 18 lines",
         {{"dpram.dead_words", everyWord + "]"}},
         upToDpram,
         kDpramError + eighteenLines},
        {"a word wrong in pass 57 only",
         {{"dpram.flaky_word", "5"}, {"dpram.flaky_read", "57"}, {"dpram.dead_words", "[8]"}},
         upToDpram,
         kDpramError + "\n5. #ОШИБКА:  00000005 - FFFFFFFF" + "\n8. #ОШИБКА:  00000008 - FFFFFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = runHost(c.board);
        EXPECT_EQ(run.exitCode, 255) << run.errors;
        expectChannels(run, healthyRun(c.sections + c.lines));
        EXPECT_EQ(run.trace.find("KXL_close("), std::string::npos);
    }
}

TEST(HostExchange, AFaultOfOnePassIsFoundInThatPass) {
    const RunResult run = runHost({{"dpram.flaky_word", "5"}, {"dpram.flaky_read", "57"}});
    EXPECT_EQ(run.exitCode, 255);
    // The configuration check reads one DPRAM word; each pass reads 128.
    EXPECT_EQ(countOf(run.trace, "KXL_readDPRAM(257, 0, "), 1u + 57 * 128);
}

// A FIFO program that does not load ends the test (the run goes on); a
// message program that does not load ends the process.
TEST(HostExchange, MissingProgramsOfTheMeasurements) {
    struct Case {
        std::string program;
        int measured;       // measurements completed before
        bool headingShown;  // the failing measurement's heading
        std::string errorLine;
        bool processEnds;
    };
    const Case cases[] = {
        {"rfifo.ldr", 4, true, "\n###ОШИБКА: Не могу загpузить пpогpамму 'rfifo'.", false},
        {"wfifo.ldr", 5, true, "\n###ОШИБКА: Не могу загpузить пpогpамму 'wfifo'.", false},
        {"rfifol.ldr", 6, true, "\n###ОШИБКА: Не могу загpузить пpогpамму 'rfifol'.", false},
        {"wfifol.ldr", 7, true, "\n###ОШИБКА: Не могу загpузить пpогpамму 'wfifol'.", false},
        {"drvread.ldr", 8, false, "\n### ОШИБКА: Не могу загрузить файл drvread.ldr", true},
        {"drvwrite.ldr", 9, false, "\n### ОШИБКА: Не могу загрузить файл drvwrite.ldr", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        RunSetup setup;
        setup.removePrograms = {c.program};
        const RunResult run = runHost({}, setup);
        const std::string heading = c.headingShown ? kMeasurements[c.measured].heading : "";
        const ChannelTexts shown = ChannelTexts(kExchangeSections) + measurements(c.measured) + heading +
                                   c.errorLine + (c.processEnds ? "" : kAfterExchange);
        EXPECT_EQ(run.exitCode, c.processEnds ? 255 : 0) << run.errors;
        expectChannels(run, healthyRun(shown));
        // The reset of section 1 only: no closing reset follows.
        EXPECT_EQ(countOf(hostSection(run.trace), "KXL_reset("), 1u);
    }
}

// A program that never answers holds the measurement until Ctrl-C.
TEST(HostExchange, SilentFifoProgramWaitsForCtrlC) {
    RunSetup setup;
    setup.keepInputOpen = true;
    setup.interruptAfter = "KXL_load(257, 0, \"rfifol.ldr\", 0, 0) = 0\nKXL_start(257, 0) = 0\n";
    const RunResult run = runHost({{"dsp.hung_programs", "[\"rfifol.ldr\"]"}}, setup);
    EXPECT_EQ(run.exitCode, 255);
    expectChannels(run,
                   healthyRun(ChannelTexts(kExchangeSections) + measurements(6) + kMeasurements[6].heading));
    // The board was closed while the read waited (the read itself may not
    // return before the process ends).
    const size_t close = run.trace.find(
        "KXL_load(257, 0, \"rfifol.ldr\", 0, 0) = 0\nKXL_start(257, 0) = 0\nKXL_close(257) = 0\n");
    ASSERT_NE(close, std::string::npos) << run.trace.substr(run.trace.size() - 300);
    EXPECT_NE(run.trace.find("KXL_cleanup() = 0\n", close), std::string::npos);
}

// Continuous mode repeats the whole test, reset included, until a data
// error or Ctrl-C ends the process.
TEST(HostExchange, ContinuousModeRepeatsUntilADataError) {
    RunSetup setup;
    setup.args = {"-C"};
    // Word 20 misses its 150th read: pass 50 of the second round.
    const RunResult run = runHost({{"dpram.flaky_word", "20"}, {"dpram.flaky_read", "150"}}, setup);
    EXPECT_EQ(run.exitCode, 255);
    expectChannels(run, healthyRun(exchangeTest() + kExchangeSections + kDpramError +
                                   "\n20. #ОШИБКА:  00000014 - FFFFFFFF"));
    EXPECT_EQ(countOf(run.trace, "KXL_reset(257, 0) = 0\n"), 3u);
}

// `text` is `head`, then `unit` some times over, then a beginning of `unit`:
// how many times; -1 when it is not so.
int repeats(const std::string& text, const std::string& head, const std::string& unit) {
    if (text.compare(0, head.size(), head) != 0) return -1;
    size_t at = head.size();
    int count = 0;
    for (; text.compare(at, unit.size(), unit) == 0; at += unit.size()) ++count;
    return unit.compare(0, text.size() - at, text, at, std::string::npos) == 0 ? count : -1;
}

TEST(HostExchange, ContinuousModeRepeatsUntilCtrlC) {
    RunSetup setup;
    setup.args = {"-C"};
    setup.keepInputOpen = true;
    // The reset that ends one round, then the reset that begins the next.
    setup.interruptAfter = "KXL_reset(257, 0) = 0\nKXL_reset(257, 0) = 0\n";
    const RunResult run = runHost({}, setup);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_NE(run.trace.find("KXL_close(257) = 0\n"), std::string::npos);
    EXPECT_NE(run.trace.find("KXL_cleanup() = 0\n"), std::string::npos);
    const ChannelTexts round = exchangeTest();
    const Channels head = healthyRun(std::string());
    EXPECT_GE(repeats(maskVaryingFigures(run.console), head.console, maskVaryingFigures(round.console)), 1)
        << run.console.substr(0, 2000);
    for (const auto& [log, body] : head.logs) {
        SCOPED_TRACE(log);
        const std::string text = maskVaryingFigures(run.file(log));
        const size_t header = text.find(toCp1251(kDashes60));  // the identification follows the header
        ASSERT_NE(header, std::string::npos);
        const std::string& unit = log == "screen1.log" ? round.screen : round.protocol;
        EXPECT_GE(repeats(text.substr(header), toCp1251(body), toCp1251(unit)), 1);
    }
    EXPECT_GE(countOf(run.console, kExchangeTitle), 2u);
}

}  // namespace
