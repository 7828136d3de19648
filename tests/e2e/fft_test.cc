// The FFT functional test on boards whose FFT unit, cycle counter or clock
// make it fail, pass at the limit, or print no result line.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

// The FFT test passing, for the whole run's texts.
const PassingTexts kPassing{"fft", [](int clock) { return ChannelText(fftSound(clock)); }};

// One board and the FFT text expected from it. `clock` and `sdram` restate what `board` sets,
// because the expected texts are built from them and not from the keys: a row with `sdram.words` 0
// needs `sdram` false, or the comparison fails.
struct FftCase {
    const char* name;
    BoardKeys board;
    int clock;   // as identified
    bool sdram;  // the board has SDRAM (the clock is then 250 or 300)
    // Empty leaves every program in place.
    std::string removeProgram;
    std::string lines;  // after the title
    // 0 expects the successful verdict, even where the FFT program could not be loaded.
    int errors;
};

TEST(Fft, ResultCyclesAndTime) {
    // The butterfly figures are chosen to move the count by single cycles: 2.0462890625 -
    // 2.04609375 is 1/5120, which turns 11740 cycles into 11741 and crosses the limit. The
    // expected times use a period of 3.33 ns at 300 MHz, not 1/300 us: 11740 * 3.33 ns = 39.0942
    // us; at 250 MHz 11737 * 4 ns = 46.948 us.
    const FftCase cases[] = {
        {"bit 0 of every result stuck at 1",
         {{"fft.stuck_high_result_bits", "0x1"}},
         300,
         true,
         "",
         kFftWrong,
         1},
        {"11740 cycles pass",
         {{"fft.butterfly_cycles", "2.04609375"}},
         300,
         true,
         "",
         fftPassed(11740, 300, "39.094200"),
         0},
        {"11741 cycles fail",
         {{"fft.butterfly_cycles", "2.0462890625"}},
         300,
         true,
         "",
         fftTooSlow(11741),
         1},
        // The counter reads 5120 at the start and 16624 with bit 14 lost, 240,
        // at the end: 2^32 - 4880 cycles, shown signed.
        {"a counter reading less at the end than at the start",
         {{"dsp.stuck_low_counter_bits", "0x4000"}, {"sdram.words", "0"}},
         300,
         false,
         "",
         fftTooSlow(-4880),
         1},
        {"11737 cycles at 300 MHz",
         {{"fft.butterfly_cycles", "2.0455078125"}},
         300,
         true,
         "",
         fftPassed(11737, 300, "39.084210"),
         0},
        {"11737 cycles at 250 MHz",
         {{"fft.butterfly_cycles", "2.0455078125"},
          {"identification.clock_mhz", "250"},
          {"sdram.rate_mbps", "2000"}},
         250,
         true,
         "",
         fftPassed(11737, 250, "46.948000"),
         0},
        {"200 MHz and no SDRAM: no result line",
         {{"identification.clock_mhz", "200"}, {"sdram.words", "0"}},
         200,
         false,
         "",
         "",
         0},
        {"cfft1k.ldr missing", {}, 300, true, "cfft1k.ldr", kFftLoadFailed, 0},
    };
    for (const FftCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        setup.board = testBoard(c.board);
        setup.files["check1.cfg"] = selectionWith({"FFTTIME"});
        if (!c.removeProgram.empty()) setup.removePrograms = {c.removeProgram};
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        // With FFTTIME alone selected, the tests before and after it leave only their skip
        // notices, so the verdict's error count comes from the FFT alone.
        const ChannelText after = kHostSkipNotices + memorySound(c.sdram ? kSdramSkipped : "") + kFftTitle +
                                  c.lines + skipNoticesFrom("EXTLINKS") +
                                  (c.errors ? failedVerdict(c.errors) : kSuccess);
        Identity id;
        id.clock = c.clock;
        if (c.sdram) {
            // The 250 MHz row also sets `sdram.rate_mbps` to 2000, so its configuration check
            // shows this speed in place of the default one.
            const Sdram at250{.speed = "\n Быстродействие = 2000.000000 Mбайт/сек"};
            expectChannels(run, healthyRun(after, id, c.clock == 250 ? at250 : Sdram{}));
        } else {
            // Without SDRAM the configuration check ends in the no-SDRAM line, so the three
            // channels are put together here; the opening and the dashes go to the console only.
            const std::string check = kConfigTitle + kDpramLines + kNoSdram;
            expectChannels(run, {kOpening + identityConsole(id) + check + kDashes48 + after.console,
                                 {{"screen1.log", identityScreen(id) + check + after.screen},
                                  {"protoc1.log", identityProtocol(id) + check + after.protocol}}});
        }
    }
}

}  // namespace
