// The PLD interface test with data lines stuck, and without its program.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

// The PLD test passing, for the whole run's texts.
const PassingTexts kPassing{"pld", [](int) { return ChannelText(pldSound()); }};

// The fill patterns: in each block of 128 words, word k < 64 is the low 32
// bits of 2^k - 1, word 64 + k its complement.
uint32_t fillPattern(uint32_t n) {
    const uint32_t k = n % 64;
    const uint32_t ones = k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1;
    return n % 128 < 64 ? ones : ~ones;
}

struct PldCase {
    const char* name;
    BoardKeys board;
    uint32_t stuckLow, stuckHigh;  // what the lines do to every word
    int lines;                     // how many words differ
};

TEST(Pld, StuckDataLinesListEveryDifferingWordAndCountIt) {
    const PldCase cases[] = {
        {"data line 3 stuck at 0", {{"pld.stuck_low_data_bits", "0x8"}}, 0x8, 0, 512},
        {"data line 31 stuck at 1", {{"pld.stuck_high_data_bits", "0x80000000"}}, 0, 0x80000000, 512},
        // Every word 0: each expected word that is not 0 differs.
        {"all data lines stuck at 0", {{"pld.stuck_low_data_bits", "0xFFFFFFFF"}}, 0xFFFFFFFF, 0, 760},
    };
    for (const PldCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        setup.board = testBoard(c.board);
        setup.files["check1.cfg"] = selectionWith({"PLD"});
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        std::string lines;
        int count = 0;
        for (uint32_t n = 0; n < 1024; ++n) {
            const uint32_t expected = fillPattern(n);
            const uint32_t received = (expected & ~c.stuckLow) | c.stuckHigh;
            if (received == expected) continue;
            lines += pldLine(received, expected);
            ++count;
        }
        ASSERT_EQ(count, c.lines);
        const ChannelText test = kPldTitle + ChannelText{lines, lines, ""} + pldFailed(c.lines);
        expectChannels(
            run, healthyRun(kHostSkipNotices + memorySound(kSdramSkipped) + kSkipFft + kSkipExtlinks + test +
                            skipNoticesAfter("PLD") + failedVerdict(c.lines)));
    }
}

// A message shorter than 4096 bytes: the words it does not deliver compare
// as 0, whatever the buffer held before.  The stand-in program is cfft1k,
// whose first message is its 16-byte timing message {16624, 0, 5120, 0}.
TEST(Pld, ShortMessageComparesTheWordsNotDeliveredAsZero) {
    RunSetup setup;
    setup.board = kTestBoard;
    setup.files["check1.cfg"] = selectionWith({"PLD"});  // the memory section leaves its data in the buffers
    setup.files["dsp_app/pldtest.ldr"] = "kxlsim-program cfft1k\n";
    const RunResult run = runUtility(setup);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const uint32_t delivered[] = {16624, 0, 5120, 0};
    std::string lines;
    int count = 0;
    for (uint32_t n = 0; n < 1024; ++n) {
        const uint32_t received = n < 4 ? delivered[n] : 0;
        if (received == fillPattern(n)) continue;
        lines += pldLine(received, fillPattern(n));
        ++count;
    }
    ASSERT_EQ(count, 761);  // the four delivered words and 757 of the 760 non-zero words
    const ChannelText test = kPldTitle + ChannelText{lines, lines, ""} + pldFailed(count);
    expectChannels(run, healthyRun(kHostSkipNotices + memorySound(kSdramSkipped) + kSkipFft + kSkipExtlinks +
                                   test + skipNoticesAfter("PLD") + failedVerdict(count)));
}

// Without pldtest.ldr the process ends after the message: no verdict, the
// board left open.
TEST(Pld, MissingProgramEndsTheProcess) {
    RunSetup setup;
    setup.board = kTestBoard;
    setup.files["check1.cfg"] = selectionWith({"PLD"});
    setup.removePrograms = {"pldtest.ldr"};
    const RunResult run = runUtility(setup);
    EXPECT_EQ(run.exitCode, 255);
    expectChannels(run, healthyRun(kHostSkipNotices + memorySound(kSdramSkipped) + kSkipFft + kSkipExtlinks +
                                   kPldTitle + "\n### ОШИБКА: Не могу загрузить 'pldtest.ldr' на плату.\n"));
    EXPECT_EQ(run.trace.find("KXL_close("), std::string::npos);
}

}  // namespace
