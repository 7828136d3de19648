// Ctrl-C where the run cannot take it the usual way, and the other signals:
// a console that nobody reads, the run's own close after its verdict, a
// driver library with a thread of its own; SIGTERM, SIGHUP and SIGQUIT at
// a key prompt.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/call_log.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/log_prefix.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Standard output a pipe of one page that nobody reads (`| less` left on
// its first page): the run stops in the middle of writing a message to the
// console, holding it.  Ctrl-C still ends the run at once, as anywhere
// else, and the logs hold the whole messages written before.
TEST(CtrlCEdges, EndsTheRunWhileNobodyReadsTheConsole) {
    RunSetup setup;
    setup.files["check1.cfg"] = kAllOn;
    setup.board = kTestBoard;
    setup.keepInputOpen = true;
    setup.callLog = true;
    RunSetup stuck = setup;
    stuck.consoleUnread = true;
    stuck.interruptAtFullConsole = true;
    stuck.interruptDelayMs = 1000;  // the run meanwhile fills the last of the pipe and stops
    const RunResult run = runUtility(stuck);
    EXPECT_FALSE(run.timedOut) << "the run did not end on Ctrl-C while its console was full";
    EXPECT_EQ(run.exitCode, 255) << run.errors;
    EXPECT_EQ(closeAndCleanupEndTheCalls(run.calls), "");
    EXPECT_EQ(run.console.find("ТЕСТИРОВАНИЕ ЗАВЕРШЕНО"), std::string::npos);

    setup.keys = kCableKeys;
    setup.keysAfter = kFirstCablePrompt;
    const RunResult reference = runUtility(setup);
    ASSERT_FALSE(reference.timedOut);
    EXPECT_EQ(maskVaryingFigures(reference.console).substr(0, maskVaryingFigures(run.console).size()),
              maskVaryingFigures(run.console));
    for (const char* log : {"screen1.log", "protoc1.log"}) {
        SCOPED_TRACE(log);
        EXPECT_EQ(wholeMessagesOf(logBody(run, log), logBody(reference, log)), "");
    }
}

// Ctrl-C while the run closes the board after its verdict changes nothing:
// the board is closed and the library released once, and the run ends as a
// completed run does.
TEST(CtrlCEdges, CtrlCDuringTheRunsOwnCloseChangesNothing) {
    RunSetup setup;
    setup.files["check1.cfg"] = selectionWith({});
    setup.board = testBoard({{"driver.close_ms", "2000"}});
    setup.keepInputOpen = true;
    setup.callLog = true;
    setup.interruptAfterConsole = kSuccess;
    setup.interruptDelayMs = 300;
    setup.secondInterruptMs = 300;
    const RunResult run = runUtility(setup);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(closeAndCleanupEndTheCalls(run.calls), "");
    EXPECT_EQ(countOf(run.trace, "KXL_close("), 1u) << run.trace;
    EXPECT_TRUE(run.console.ends_with(kSuccess));
    EXPECT_TRUE(run.file("protoc1.log").ends_with(toCp1251(kSuccess)));
}

// SIGTERM, SIGHUP and SIGQUIT keep their default action, also at a key
// prompt: the process ends by the signal, without closing the board, but
// leaves the terminal as it was (echo, line mode).
TEST(CtrlCEdges, OtherSignalsAtAKeyPromptEndTheRunWithTheTerminalRestored) {
    if (windowsTarget()) GTEST_SKIP() << "POSIX signals; on Windows the other console events end the process";
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        RunSetup setup;
        setup.files["check1.cfg"] = selectionWith({"EXTLINKS"});
        setup.board = kTestBoard;
        setup.terminalInput = true;
        setup.keysAfter = kFirstCablePrompt;
        setup.interruptAtKeys = true;
        setup.interruptSignal = signal;
        setup.interruptDelayMs = 100;
        const RunResult run = runUtility(setup);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 128 + signal);
        EXPECT_TRUE(run.terminalRestored);
        EXPECT_EQ(run.trace.find("KXL_close("), std::string::npos) << run.trace;
    }
}

// A driver library that starts a thread of its own as it is loaded, before
// the run blocks Ctrl-C anywhere: Ctrl-C may land on that thread, and still
// runs the abort (the stand-in library fails KXL_init: the run waits at the
// start-up failure's key prompt).
TEST(CtrlCEdges, CtrlCOnAThreadOfTheDriverLibraryAbortsTheRun) {
    if (windowsTarget())
        GTEST_SKIP() << "on Windows Ctrl-C is a console event, handled on a thread of its own";
    RunSetup setup;
    setup.libraryPath = std::string(kBuildDir) + "/threaded_kxl";
    setup.env["FAKE_KXL_MARK"] = "calls";
    setup.terminalInput = true;
    setup.keysAfter = kPrompt;
    setup.interruptAtKeys = true;
    const RunResult run = runUtility(setup);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.console, kInitFailed + kPrompt);
    EXPECT_EQ(run.file("calls"), "fake driver library\nKXL_close\nKXL_cleanup\n");
    EXPECT_TRUE(run.terminalRestored);
}

}  // namespace
