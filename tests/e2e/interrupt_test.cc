// The interrupt tests: 256 signals each way, the IRQ line, a missing
// program, and an interrupt line that loses a signal.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/host_texts.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

// Leaves the other tests off, so that they add only their skip notices to the expected text.
const std::string kOnlyInterrupts = selectionWith({"INTERRUPTS"});

// Counts without overlap by stepping past each match. The part must not be empty, or the search
// would stay at one position for ever.
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(Interrupts, SignalsBothWaysAndTheIrqLine) {
    // 10 is the default in the expected texts; 5 shows that the printed number follows the board.
    for (const std::string irq : {"10", "5"}) {
        SCOPED_TRACE(irq);
        RunSetup setup;
        setup.board = testBoard({{"info.irq", irq}});
        setup.files["check1.cfg"] = kOnlyInterrupts;
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        Identity id;
        id.irq = irq;
        expectChannels(run, healthyRun(kSkipHost + kSkipHstream + interruptTests(irq) + kAfterHostTests, id));
        // One triple for each pass from 0 to 255: the host sends, waits for the answer and
        // acknowledges it, with no other call in between.
        EXPECT_EQ(countOf(run.trace,
                          "KXL_signalSend(257, 0, 0) = 0\nKXL_signalGrab(257, 0, 0, 0, -1) = 0\n"
                          "KXL_signalIack(257, 0, 0) = 0\n"),
                  256u);
        // 256 answers in the first test, 256 signals in the second and one taken earlier by the
        // configuration check make 513.
        EXPECT_EQ(countOf(run.trace, "KXL_signalGrab(257, 0, 0, 0, -1) = 0\n"), 1u + 512);
        EXPECT_NE(run.trace.find("KXL_load(257, 0, \"pcdspint.ldr\", 0, 0) = 0\nKXL_start(257, -1) = 0\n"),
                  std::string::npos);
        EXPECT_NE(run.trace.find("KXL_load(257, 0, \"dsppcint.ldr\", 0, 0) = 0\nKXL_start(257, -1) = 0\n"),
                  std::string::npos);
    }
}

TEST(Interrupts, MissingProgramEndsTheProcess) {
    // The second program is loaded only once the first test is complete, so its case shows this
    // whole section before the error.
    const ChannelTexts pcToDsp = interruptSection(kPcToDspTitle, kPcToDspResult);
    const struct {
        std::string program;
        ChannelTexts shown;
    } cases[] = {
        {"pcdspint.ldr",
         ChannelTexts(kPcToDspTitle + "### ОШИБКА: Не могу загрузить 'pcdspint.ldr' на плату.\n")},
        {"dsppcint.ldr",
         pcToDsp + kDspToPcTitle + "### ОШИБКА: Не могу загрузить 'dsppcint.ldr' на плату.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        RunSetup setup;
        setup.board = kTestBoard;
        setup.files["check1.cfg"] = kOnlyInterrupts;
        setup.removePrograms = {c.program};
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 255);
        // Without kAfterHostTests at the end, the error line must be the last output.
        expectChannels(run, healthyRun(kSkipHost + kSkipHstream + c.shown));
        // This exit leaves no KXL_close in the trace, unlike Ctrl-C in the next test.
        EXPECT_EQ(run.trace.find("KXL_close("), std::string::npos);
    }
}

// Every 100th signal towards the PC is lost: the configuration check's is
// the first, so the answer to pass 98 never comes and the counter stops at
// 97 until Ctrl-C.
TEST(Interrupts, LostSignalHoldsTheTestUntilCtrlC) {
    RunSetup setup;
    setup.board = testBoard({{"host_signal.lose_every", "100"}});
    setup.files["check1.cfg"] = kOnlyInterrupts;
    setup.keepInputOpen = true;
    // Once pass 98 has sent its MSG0.
    std::string passes = "KXL_start(257, -1) = 0\n";
    // Passes 0 to 97 use signals 2 to 99, and pass 98 needs the 100th. The KXL_start line in front
    // ties the sequence to the program's first pass.
    for (int pass = 0; pass < 98; ++pass)
        passes +=
            "KXL_signalSend(257, 0, 0) = 0\nKXL_signalGrab(257, 0, 0, 0, -1) = 0\nKXL_signalIack(257, 0, 0) = 0\n";
    setup.interruptAfter = passes + "KXL_signalSend(257, 0, 0) = 0\n";
    const RunResult run = runUtility(setup);
    EXPECT_EQ(run.exitCode, 255);
    const std::string shown = kSkipHost + kSkipHstream + kPcToDspTitle;
    // The counter goes to the console only. The logs stop right at the title, because the line
    // feed after it reaches them together with the result.
    expectChannels(run, healthyRun(ChannelTexts(shown + "\n" + passCounter(97), shown, shown)));
    // The board was closed while the run waited for the lost signal.
    const size_t close = run.trace.find("KXL_signalSend(257, 0, 0) = 0\nKXL_close(257) = 0\n");
    ASSERT_NE(close, std::string::npos) << run.trace.substr(run.trace.size() - 300);
    // Searching from the close also checks the order: the cleanup must come after it.
    EXPECT_NE(run.trace.find("KXL_cleanup() = 0\n", close), std::string::npos);
}

}  // namespace
