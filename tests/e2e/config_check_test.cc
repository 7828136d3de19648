// The configuration check: dual-port memory and SDRAM as the board has them.
#include <gtest/gtest.h>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_texts.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

// Runs the utility on simulated boards that differ in SDRAM, dual-port memory and clock, then
// compares the console and both logs with text put together from shared pieces. A row holds the
// board changes and only the output between the configuration title and the end of the check. The
// first test wraps that output in the opening, the identification and the later on-board tests.
// The second test checks which folder the check's DSP program is loaded from.
struct ConfigCase {
    const char* name;
    BoardKeys board;            // changes to the test board
    // Empty leaves dsp_app/ complete.
    std::string removeProgram;  // a program left out of dsp_app/
    // Must agree with the row's identification.clock_mhz, since the FFT text depends on it too:
    // 11504 cycles take 38.308320 µs at 300 MHz and 46.016000 µs at 250 MHz.
    int clock;                  // the clock the identification shows
    std::string console;        // from the title's end to the end of the check
    std::string screen;
    std::string protocol;
    // Also 0 when the check itself fails, although that board has SDRAM. Otherwise it sets the
    // progress steps expected per phase, words / 2048: 0x10000 gives 32.
    uint32_t sdramTested;  // the words the SDRAM test covers; 0: no SDRAM test
};

TEST(ConfigCheck, ReportsWhatTheBoardCarries) {
    const Sdram at250{.speed = "\n Быстродействие = 2000.000000 Mбайт/сек"};
    const Sdram smallest{.sizes = "\n   64/  32 Kслов ( 256 Kбайт) | (32/64-бита)"};
    // 0x123457 is 1193047 words: / 1024 gives 1165, / 2048 gives 582, and at 4 bytes a word 4660
    // Kbyte, each rounded down.
    const Sdram odd{.sizes = "\n 1165/ 582 Kслов (4660 Kбайт) | (32/64-бита)",
                    .sdrcon = "\n SDRCON = 0x  12"};
    // One text serves all three channels, because a failed load ends the check without the closing
    // dashes that the other rows expect on the console.
    const std::string loadFailed = kDpramLines + kCsdramLoadFailed + kConfigFailed;
    // 0xFFFF and 0x10000 words sit on either side of the smallest size accepted as SDRAM. In the
    // stuck-address row bit 2 reads as 0, so 0x84 becomes 0x80, and the expected text is the same
    // as with no dual-port memory.
    const ConfigCase cases[] = {
        {"300 MHz, 1,000,000 cycles",
         {},
         "",
         300,
         kDpramLines + sdramScreen({}) + kDashes48,
         kDpramLines + sdramScreen({}),
         kDpramLines + sdramProtocol({}),
         0x400000},
        {"250 MHz, 1,000,000 cycles",
         {{"identification.clock_mhz", "250"}, {"sdram.rate_mbps", "2000"}},
         "",
         250,
         kDpramLines + sdramScreen(at250) + kDashes48,
         kDpramLines + sdramScreen(at250),
         kDpramLines + sdramProtocol(at250),
         0x400000},
        {"0xFFFF words is no SDRAM",
         {{"sdram.words", "0xFFFF"}},
         "",
         300,
         kDpramLines + kNoSdram + kDashes48,
         kDpramLines + kNoSdram,
         kDpramLines + kNoSdram,
         0},
        {"no SDRAM fitted",
         {{"sdram.words", "0"}},
         "",
         300,
         kDpramLines + kNoSdram + kDashes48,
         kDpramLines + kNoSdram,
         kDpramLines + kNoSdram,
         0},
        {"0x10000 words is the smallest SDRAM",
         {{"sdram.words", "0x10000"}},
         "",
         300,
         kDpramLines + sdramScreen(smallest) + kDashes48,
         kDpramLines + sdramScreen(smallest),
         kDpramLines + sdramProtocol(smallest),
         0x10000},
        {"any size, narrow SDRCON",
         {{"sdram.words", "0x123457"}, {"sdram.sdrcon", "0x12"}},
         "",
         300,
         kDpramLines + sdramScreen(odd) + kDashes48,
         kDpramLines + sdramScreen(odd),
         kDpramLines + sdramProtocol(odd),
         0x123457},
        {"no dual-port memory",
         {{"dpram.present", "false"}},
         "",
         300,
         sdramScreen({}) + kDashes48,
         sdramScreen({}),
         sdramProtocol({}),
         0x400000},
        {"dual-port write to 0x84 lands on 0x80",
         {{"dpram.stuck_low_address_bits", "0x4"}},
         "",
         300,
         sdramScreen({}) + kDashes48,
         sdramScreen({}),
         sdramProtocol({}),
         0x400000},
        // The run goes on, and the failed check is not counted.
        {"csdram.ldr missing", {}, "csdram.ldr", 300, loadFailed, loadFailed, loadFailed, 0},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        Identity id;
        id.clock = c.clock;
        RunSetup setup;
        setup.board = testBoard(c.board);
        setup.files["check1.cfg"] = kHostTestsOff;
        setup.keys = kCableKeys;
        setup.keysAfter = kFirstCablePrompt;
        if (!c.removeProgram.empty()) setup.removePrograms = {c.removeProgram};
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        // Without SDRAM the FFT follows the internal memory test directly, with no notice of a
        // skipped test. The passing texts start at "fft" because memorySound() already covers the
        // memory rows.
        const ChannelText after = kHostSkipNotices +
                                  memorySound(c.sdramTested ? sdramSound(c.sdramTested) : "") +
                                  passingFrom("fft", c.clock) + kSuccess;
        expectChannels(
            run, {kOpening + identityConsole(id) + kConfigTitle + c.console + after.console,
                  {{"screen1.log", identityScreen(id) + kConfigTitle + c.screen + after.screen},
                   {"protoc1.log", identityProtocol(id) + kConfigTitle + c.protocol + after.protocol}}});
    }
}

TEST(ConfigCheck, LoadsCsdramFromTheProgramFolderAndRestoresTheDirectory) {
    RunSetup setup;
    setup.board = kTestBoard;
    setup.files["check1.cfg"] = kHostTestsOff;
    // A decoy: a load that looked in the start directory would find this file and succeed, and the
    // expected failure text would not appear.
    setup.files["csdram.ldr"] = "kxlsim-program csdram\n";  // beside, not in dsp_app/
    setup.removePrograms = {"csdram.ldr"};
    setup.keys = kCableKeys;
    setup.keysAfter = kFirstCablePrompt;
    const RunResult run = runUtility(setup);
    // The load looked only in dsp_app/; the logs still went to the start
    // directory afterwards.
    EXPECT_NE(run.console.find(kCsdramLoadFailed), std::string::npos);
    EXPECT_NE(run.trace.find("KXL_load("), std::string::npos);
    // The comparison runs to the final verdict, so everything logged after the failed load must
    // have reached this same file.
    EXPECT_EQ(
        compareLog(run.file("protoc1.log"),
                   identityProtocol({}) + kConfigTitle + kDpramLines + kCsdramLoadFailed + kConfigFailed +
                       kHostSkipNotices + memorySound("").protocol + passingFrom("fft").protocol + kSuccess),
        "");
}

}  // namespace
