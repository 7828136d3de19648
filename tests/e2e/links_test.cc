// The external link ports test with the operator's cables missing or noisy,
// a program missing, the builds for each clock, and no program folder.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

// The link ports test passing, for the whole run's texts.
const PassingTexts kPassing{"ext_links", [](int) { return linksSound(); }};

struct LinksCase {
    const char* name;
    BoardKeys board;
    std::string keys;
    std::string removeProgram;
    ChannelText pairs;  // from the first cable prompt to the summary
    int errors;
};

TEST(ExtLinks, PairsAndTheirErrors) {
    const std::string esc = "\x1b";
    const LinksCase cases[] = {
        {"ESC at every cable prompt goes on",
         {},
         esc + esc + esc,
         "",
         linkPair(0) + linkPair(1) + linkPair(2),
         0},
        // The program of links 1 and 2 waits for ever to send: after 1000 ms
        // the host gives up on the pair.
        {"no cable for links 1 and 2",
         {{"links.missing_cables", "[\"1-2\"]"}},
         kCableKeys,
         "",
         linkPair(0, kNoAnswer) + linkPair(1) + linkPair(2),
         1},
        // The cable flips bit 0 of its 1000th word (step 31, the 8th word out
        // of link 1), bit 1 of the 2000th (step 62, the 16th word out of link
        // 1) and bit 2 of the 3000th (step 93, the 8th word back); the reads
        // of the pair go on to 100.
        {"noisy cable for links 1 and 3",
         {{"links.noisy_cables", "[\"1-3\"]"}},
         kCableKeys,
         "",
         linkPair(0) +
             linkPair(1, linkError(0x00000040, 0x00000041) + linkError(0x00002000, 0x00002002) +
                             linkError(0xFFFFFFEF, 0xFFFFFFEB)) +
             linkPair(2),
         3},
        {"program of links 1 and 3 missing",
         {},
         kCableKeys,
         "l1l3_300.ldr",
         linkPair(0) + linkPair(1, kLinkLoadFailed) + linkPair(2),
         1},
    };
    for (const LinksCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        setup.board = testBoard(c.board);
        setup.files["check1.cfg"] = selectionWith({"EXTLINKS"});
        setup.keys = c.keys;
        if (!c.removeProgram.empty()) setup.removePrograms = {c.removeProgram};
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        const ChannelText summary = c.errors ? linksFailed(c.errors) : kLinksPassed;
        expectChannels(run, healthyRun(kHostSkipNotices + memorySound(kSdramSkipped) + kSkipFft +
                                       kLinksTitle + c.pairs + summary + skipNoticesFrom("PLD") +
                                       (c.errors ? failedVerdict(c.errors) : kSuccess)));
    }
}

// The _250 programs for a 250 MHz DSP, the _300 ones for any other clock.
TEST(ExtLinks, ProgramBuildFollowsTheClock) {
    struct Case {
        const char* clock;
        const char* suffix;
    };
    for (const Case& c : {Case{"250", "_250.ldr"}, Case{"300", "_300.ldr"}, Case{"200", "_300.ldr"}}) {
        SCOPED_TRACE(c.clock);
        RunSetup setup;
        setup.board = testBoard({{"identification.clock_mhz", c.clock}, {"sdram.words", "0"}});
        setup.files["check1.cfg"] = selectionWith({"EXTLINKS"});
        setup.keys = kCableKeys;
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(run.console.ends_with(linksSound().console + skipNoticesFrom("PLD") + kSuccess))
            << run.console;
        size_t at = 0;
        for (const char* pair : {"l1l2", "l1l3", "l2l3"}) {
            at = run.trace.find("KXL_load(257, 0, \"" + std::string(pair) + c.suffix + "\", 0, 0) = 0", at);
            EXPECT_NE(at, std::string::npos) << pair << "\n" << run.trace;
        }
    }
}

// Without the program folder each pair shows the failed change of directory,
// waits for a key, and fails to load its program.
TEST(ExtLinks, MissingProgramFolder) {
    RunSetup setup;
    setup.board = kTestBoard;
    setup.withDspApp = false;
    setup.files["check1.cfg"] = selectionWith({"EXTLINKS"});
    setup.keys = "a1b2c3";  // per pair: the cable, then the key after the message
    const RunResult run = runUtility(setup);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const ChannelText failed{"\n###ERROR CHANGE DIR" + kLinkLoadFailed, kLinkLoadFailed, ""};
    const std::string check = kConfigTitle + kDpramLines + kCsdramLoadFailed + kConfigFailed;
    const ChannelText after = kHostSkipNotices + memorySound("") + kSkipFft + kLinksTitle +
                              linkPair(0, failed) + linkPair(1, failed) + linkPair(2, failed) +
                              linksFailed(3) + skipNoticesFrom("PLD") + failedVerdict(3);
    expectChannels(run, {kOpening + identityConsole({}) + check + after.console,
                         {{"screen1.log", identityScreen({}) + check + after.screen},
                          {"protoc1.log", identityProtocol({}) + check + after.protocol}}});
}

}  // namespace
