// Ctrl-C at random moments of whole runs: wherever the signal lands, the
// run ends with exit code -1 (or, landing after the run's own close began,
// changes nothing), the board closed and the library released once, as the
// last two calls begun, the terminal as it was, and both logs holding whole
// messages, byte for byte as the run without the signal wrote them.
//
// The moments are fractions of the length of a whole run on this machine,
// drawn from a fixed seed per round, so a round lands at the same places of
// the run again; a failure names its seed and moment.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/call_log.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/log_prefix.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

constexpr int kRounds = 4;
constexpr int kRunsPerRound = 6;

// A run made again while a link step came later than the test's time-out
// (100 ms from the second pair on), which a loaded machine may make it: the
// line that reports it is the run's finding, not the abort's, and would
// stand where the other run has none.
// `length`, if given, receives how long the last of the runs took.
RunResult runWithoutLateLinkSteps(const RunSetup& setup, std::chrono::milliseconds* length = nullptr) {
    RunResult run;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        run = runUtility(setup);
        if (length != nullptr)
            *length = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            start);
        if (run.console.find(kNoAnswer) == std::string::npos) break;
    }
    return run;
}

class CtrlCStress : public testing::TestWithParam<int> {};

TEST_P(CtrlCStress, WholeRunsEndCleanlyWhereverTheSignalLands) {
    const int seed = GetParam();
    RunSetup setup;
    setup.files["check1.cfg"] = kAllOn;
    setup.board = kTestBoard;
    setup.terminalInput = !windowsTarget();
    setup.keepInputOpen = true;
    setup.keys = kCableKeys;
    setup.keysAfter = kFirstCablePrompt;
    setup.callLog = true;

    std::chrono::milliseconds length{};
    const RunResult reference = runWithoutLateLinkSteps(setup, &length);
    ASSERT_FALSE(reference.timedOut);
    ASSERT_EQ(reference.exitCode, 0) << reference.errors;
    ASSERT_EQ(closeAndCleanupEndTheCalls(reference.calls), "");

    std::mt19937 moments(static_cast<unsigned>(seed));
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    for (int run = 0; run < kRunsPerRound; ++run) {
        const double at = fraction(moments);
        RunSetup interrupted = setup;
        interrupted.interruptAtFirstCall = true;
        interrupted.interruptDelayMs = static_cast<int>(at * static_cast<double>(length.count()));
        SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(run) + ": Ctrl-C at " +
                     std::to_string(at) + " of a whole run, " + std::to_string(interrupted.interruptDelayMs) +
                     " ms after the first call");
        const RunResult result = runWithoutLateLinkSteps(interrupted);
        EXPECT_FALSE(result.timedOut);
        const bool completed = result.console.find("ТЕСТИРОВАНИЕ ЗАВЕРШЕНО") != std::string::npos;
        EXPECT_EQ(result.exitCode, completed ? 0 : 255) << result.errors;
        EXPECT_EQ(closeAndCleanupEndTheCalls(result.calls), "");
        if (setup.terminalInput) {
            EXPECT_TRUE(result.terminalRestored);
        }
        for (const char* log : {"screen1.log", "protoc1.log"}) {
            SCOPED_TRACE(log);
            EXPECT_EQ(wholeMessagesOf(logBody(result, log), logBody(reference, log)), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rounds, CtrlCStress, testing::Range(1, kRounds + 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return "seed_" + std::to_string(info.param);
                         });

}  // namespace
