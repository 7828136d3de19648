// The test selection file as the run asks it, test by test.
#include <gtest/gtest.h>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_texts.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

// Expected to run HOST and FFTTIME only. INTERRUPTS, SDRAM and PLD have no section here and count
// as off, whereas FFTTIME has a section with no CHECK line after its start and stays on.
const char kWorkedExample[] =
    "; board 1, fixture without link cables\n"
    "[HOST START]\n"
    "CHECK=1\n"
    "[HOST END]\n"
    "[HSTREAM START]\n"
    "CHECK=0\n"
    "[HSTREAM END]\n"
    "[EXTLINKS START]\n"
    "CHECK=0\n"
    "[EXTLINKS END]\n"
    "[FFTTIME START]\n"
    "; timing test stays on\n"
    "[FFTTIME END]\n";

// One run of the utility: its command line and selection files, against the texts and log names
// they must lead to.
struct SelectionCase {
    const char* name;
    std::vector<std::string> args;
    // File name to content; left empty, the run finds no selection file at all.
    std::map<std::string, std::string> files;
    ChannelText afterCheck;  // what the run reports after the configuration check
    // Both names carry the board number for boards 1, 3 and 5, but have none for board 12
    // (screen.log, protocol.log).
    std::string screenLog, protocolLog;
};

// The error totals follow from the warnings: each test asked about without a readable file adds
// one. Board 5 is asked about HOST, HSTREAM, INTERRUPTS and SDRAM, hence 4 plus the selectable
// rows from FFTTIME on; continuous mode does not ask about HSTREAM, hence 3. In the "every test
// off" case, PLD is switched off by a CHECK=0 standing after its end marker, and INTERRUPTS by one
// with spaces around the value.
TEST(Selection, EachSelectableTestIsAskedWhenDue) {
    const std::string warn5 = selectionWarning("check5.cfg");
    const std::string warn1 = selectionWarning("check1.cfg");
    const SelectionCase cases[] = {
        {"worked example",
         {},
         {{"check1.cfg", kWorkedExample}},
         exchangeTest() + kSkipHstream + kSkipInterrupts + memorySound(kSdramSkipped) + fftSound() +
             skipNoticesFrom("EXTLINKS") + kSuccess,
         "screen1.log",
         "protoc1.log"},
        {"every test off",
         {"-B3"},
         {{"check3.cfg",
           "[HOST START]\nCHECK=0\n[HOST END]\n[HSTREAM START]\nCHECK=0\n[HSTREAM END]\n"
           "[INTERRUPTS START]\n; interrupt line not wired\n    CHECK= 0\n[INTERRUPTS END]\n[PLD START]\n[PLD END]\nCHECK=0\n"}},
         kSkipHost + kSkipHstream + kSkipInterrupts + memorySound(kSdramSkipped) +
             skipNoticesFrom("FFTTIME") + kSuccess,
         "screen3.log",
         "protoc3.log"},
        {"board 12 reads check1.cfg",
         {"-B12"},
         {{"check1.cfg", kAllOn}},
         hostTestsOn() + boardTestsSound() + kSuccess,
         "screen.log",
         "protocol.log"},
        {"board 5 with only check1.cfg",
         {"-B5"},
         {{"check1.cfg", kAllOn}},
         warn5 + kSkipHost + warn5 + kSkipHstream + warn5 + kSkipInterrupts +
             memorySound(warn5 + kSdramSkipped) + skipNotices(rowsFrom("FFTTIME"), warn5) +
             failedVerdict(4 + selectable(rowsFrom("FFTTIME"))),
         "screen5.log",
         "protoc5.log"},
        // Continuous mode with HOST off: no notice for it, and the host
        // stream test is not asked about.
        {"continuous, HOST off",
         {"-C"},
         {{"check1.cfg",
           "[HOST START]\nCHECK=0\n[HOST END]\n[HSTREAM START]\nCHECK=0\n"
           "[HSTREAM END]\n[INTERRUPTS START]\nCHECK=1\n[INTERRUPTS END]\n"
           "[FFTTIME START]\nCHECK=1\n[FFTTIME END]\n[EXTLINKS START]\nCHECK=1\n"
           "[EXTLINKS END]\n[PLD START]\nCHECK=1\n[PLD END]\n"}},
         interruptTests() + memorySound(kSdramSkipped) + fftSound() + linksSound() + pldSound() +
             skipNoticesAfter("PLD") + kSuccess,
         "screen1.log",
         "protoc1.log"},
        {"continuous, no selection file",
         {"-c"},
         {},
         warn1 + warn1 + kSkipInterrupts + memorySound(warn1 + kSdramSkipped) +
             skipNotices(rowsFrom("FFTTIME"), warn1) + failedVerdict(3 + selectable(rowsFrom("FFTTIME"))),
         "screen1.log",
         "protoc1.log"},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        setup.args = c.args;
        // The same board serves every case, so differences between the runs come only from the
        // arguments and the selection files.
        setup.board = kTestBoard;
        setup.files = c.files;
        setup.keys = kCableKeys;  // for the cable prompts, where the link test runs
        setup.keysAfter = kFirstCablePrompt;
        const RunResult run = runUtility(setup);
        // Holds for the cases with a failed verdict too: missing selection files raise the error
        // count but leave the exit code at 0.
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        expectChannels(run, healthyRun(c.afterCheck, {}, {}, {c.screenLog, c.protocolLog}));
    }
}

}  // namespace
