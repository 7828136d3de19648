// Ctrl-C: wherever the run waits, it closes the board, releases the
// library and ends with exit code -1, leaving both logs complete and no
// verdict.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

void expectAborted(const RunResult& run) {
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 255) << run.errors;
    const size_t close = run.trace.find("KXL_close(");
    ASSERT_NE(close, std::string::npos) << run.trace;
    EXPECT_NE(run.trace.find("KXL_cleanup()", close), std::string::npos) << run.trace;
    EXPECT_EQ(run.console.find("ТЕСТИРОВАНИЕ ЗАВЕРШЕНО"), std::string::npos);
}

TEST(Abort, CtrlCWhileTheRunWaitsWithoutLimitForTheDsp) {
    RunSetup setup;
    setup.board = testBoard({{"dsp.hung_programs", "[\"csdram.ldr\"]"}});
    setup.files["check1.cfg"] = kAllOn;
    setup.keepInputOpen = true;
    setup.interruptAfter = "KXL_start(";
    const RunResult run = runUtility(setup);
    expectAborted(run);
    expectChannels(run, {kOpening + identityConsole({}) + kConfigTitle + kDpramLines,
                         {{"screen1.log", identityScreen({}) + kConfigTitle + kDpramLines},
                          {"protoc1.log", identityProtocol({}) + kConfigTitle + kDpramLines}}});
    // The wait for the program's signal was still going on when the board
    // was closed: it returned, if at all, only after the close.
    const size_t grab = run.trace.find("KXL_signalGrab(");
    if (grab != std::string::npos) {
        EXPECT_GT(grab, run.trace.find("KXL_close("));
    }
}

TEST(Abort, CtrlCAtAKeyPrompt) {
    RunSetup setup;
    setup.board = testBoard({{"driver.init_status", "-1"}});
    setup.keepInputOpen = true;
    setup.interruptAfter = "KXL_init(";
    const RunResult run = runUtility(setup);
    expectAborted(run);
    const std::string failure = "\n### ОШИБКА: Не могу инициализировать плату.";
    expectChannels(run, {failure + kPrompt, {{"screen1.log", failure}, {"protoc1.log", failure}}});
}

// On a terminal a key is read without echo, and the terminal is left as it
// was, whether the run ends by a key or by Ctrl-C.
TEST(Abort, TerminalIsRestoredOnEveryExitPath) {
    if (windowsTarget())
        GTEST_SKIP() << "under Wine a pty that is not the controlling terminal is no console; "
                        "platform_win32_console_test covers the console keyboard";
    for (const bool byCtrlC : {false, true}) {
        SCOPED_TRACE(byCtrlC ? "Ctrl-C at the prompt" : "key at the prompt");
        RunSetup setup;
        setup.board = testBoard({{"driver.init_status", "-1"}});
        setup.terminalInput = true;
        if (byCtrlC) {
            setup.interruptAfter = "KXL_init(";
        } else {
            setup.keys = "q";
            setup.keysAfter = kPrompt;
        }
        const RunResult run = runUtility(setup);
        expectAborted(run);
        EXPECT_EQ(run.console, "\n### ОШИБКА: Не могу инициализировать плату." +
                                   (byCtrlC ? kPrompt : kPromptBlanked));
        EXPECT_TRUE(run.terminalRestored);
        EXPECT_EQ(run.terminalEcho.find('q'), std::string::npos) << run.terminalEcho;
    }
}

}  // namespace
