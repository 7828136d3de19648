// The abort after a start-up failure: the key prompt, then the board closed
// and the library released, exit code -1, no verdict.  Ctrl-C at every
// point where the run waits is the Ctrl-C matrix's (ctrl_c_matrix_test.cc).
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

// On a terminal the key is read without echo, and the terminal is left as
// it was when the run ends.
TEST(Abort, KeyAtTheStartUpPromptEndsTheRunWithTheTerminalRestored) {
    if (windowsTarget())
        GTEST_SKIP() << "under Wine a pty that is not the controlling terminal is no console; "
                        "platform_win32_console_test covers the console keyboard";
    RunSetup setup;
    setup.board = testBoard({{"driver.init_status", "-1"}});
    setup.terminalInput = true;
    setup.keys = "q";
    setup.keysAfter = kPrompt;
    const RunResult run = runUtility(setup);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 255) << run.errors;
    const size_t close = run.trace.find("KXL_close(");
    ASSERT_NE(close, std::string::npos) << run.trace;
    EXPECT_NE(run.trace.find("KXL_cleanup()", close), std::string::npos) << run.trace;
    EXPECT_EQ(run.console, kInitFailed + kPromptBlanked);
    EXPECT_TRUE(run.terminalRestored);
    EXPECT_EQ(run.terminalEcho.find('q'), std::string::npos) << run.terminalEcho;
}

}  // namespace
