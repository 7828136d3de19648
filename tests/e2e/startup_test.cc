// The run from the command line to the verdict, and every way its start-up
// can fail.
#include <gtest/gtest.h>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_texts.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

const std::string kAllSkipNotices = kSkipHost + kSkipHstream + kSkipInterrupts + skipNoticesFrom("FFTTIME");

// The selection file switches every test on, so the expected text holds no skip notice and ends in
// the success verdict. The trace must also show that the board handle was closed and the library
// released, which no printed text would reveal.
TEST(Run, HealthyBoardWithEveryTestOnEndsWithTheSuccessfulVerdict) {
    RunSetup setup;
    setup.board = kTestBoard;
    setup.files["check1.cfg"] = kAllOn;
    setup.keys = kCableKeys;
    setup.keysAfter = kFirstCablePrompt;
    const RunResult run = runUtility(setup);

    EXPECT_EQ(run.exitCode, 0) << run.errors;
    expectChannels(run, healthyRun(hostTestsOn() + boardTestsSound() + kSuccess));
    EXPECT_NE(run.trace.find("KXL_close("), std::string::npos);
    EXPECT_NE(run.trace.find("KXL_cleanup()"), std::string::npos);
}

// (The default board's rates are a real board's: its transfers are left out.)
TEST(Run, DefaultBoardRunsThrough) {
    // No board description is set, so the run gets the simulated library's default board.
    RunSetup setup;
    setup.files["check1.cfg"] = selectionWith({"INTERRUPTS", "SDRAM", "FFTTIME", "EXTLINKS", "PLD"});
    setup.keys = kCableKeys;
    setup.keysAfter = kFirstCablePrompt;
    const RunResult run = runUtility(setup);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.console.find("KTR620PBX v.1.0"), std::string::npos);
    EXPECT_NE(run.console.find("\n  Частота процессора = 300 MHz"), std::string::npos);
    EXPECT_NE(run.console.find(kDpramLines), std::string::npos);
    EXPECT_NE(run.console.find(" 4096/2048 Kслов (16384 Kбайт)"), std::string::npos);
    // The two notices come straight after the dashes, because HOST and HSTREAM are not among the
    // selected keys. INTERRUPTS is selected, so no third notice belongs here.
    EXPECT_NE(run.console.find(kDashes48 + kSkipHost + kSkipHstream), std::string::npos) << run.console;
    EXPECT_TRUE(run.console.ends_with(linksSound().console + pldSound() + skipNoticesAfter("PLD") + kSuccess))
        << run.console;
}

// Options pick the board number, which names the logs and the selection
// file and goes to KXL_open.
TEST(Run, OptionsChooseBoardLogsAndSelectionFile) {
    struct Case {
        std::vector<std::string> args;
        std::string selectionFile, screenLog, protocolLog, open;
    };
    // The rows fix these rules. No option means board 1. A bare -B means board 0, which shares the
    // file names of board 1, and a number given as a separate argument is not read. Boards 2, 4
    // and so on up to 8 name their own files, shown here for 2, 5 and 8. With 9, -1 or a huge
    // number the logs lose their number and check1.cfg is read, yet KXL_open still gets the
    // number, cut to 2147483647 if it is larger. Of two -B options the last wins.
    const Case cases[] = {
        {{}, "check1.cfg", "screen1.log", "protoc1.log", "KXL_open(1, 0, 0)"},
        {{"-B"}, "check1.cfg", "screen1.log", "protoc1.log", "KXL_open(0, 0, 0)"},
        {{"-B", "3"}, "check1.cfg", "screen1.log", "protoc1.log", "KXL_open(0, 0, 0)"},
        {{"-b2"}, "check2.cfg", "screen2.log", "protoc2.log", "KXL_open(2, 0, 0)"},
        {{"-B8"}, "check8.cfg", "screen8.log", "protoc8.log", "KXL_open(8, 0, 0)"},
        {{"-B9"}, "check1.cfg", "screen.log", "protocol.log", "KXL_open(9, 0, 0)"},
        {{"-B-1"}, "check1.cfg", "screen.log", "protocol.log", "KXL_open(-1, 0, 0)"},
        {{"-B2", "-B5"}, "check5.cfg", "screen5.log", "protoc5.log", "KXL_open(5, 0, 0)"},
        {{"B3"}, "check1.cfg", "screen1.log", "protoc1.log", "KXL_open(1, 0, 0)"},
        {{"-x", "-", "-q", "-B4"}, "check1.cfg", "screen1.log", "protoc1.log", "KXL_open(1, 0, 0)"},
        {{"-B99999999999"}, "check1.cfg", "screen.log", "protocol.log", "KXL_open(2147483647, 0, 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunSetup setup;
        setup.args = c.args;
        setup.board = kTestBoard;
        // The file exists only under the expected name. A run that looked for another name would
        // print warnings and the error verdict, so the comparison below also proves which file was
        // read.
        setup.files[c.selectionFile] = kAllOn;
        setup.keys = kCableKeys;
        setup.keysAfter = kFirstCablePrompt;
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        expectChannels(run, healthyRun(hostTestsOn() + boardTestsSound() + kSuccess, {}, {},
                                       {c.screenLog, c.protocolLog}));
        EXPECT_NE(run.trace.find(c.open), std::string::npos) << run.trace;
    }
}

TEST(Run, VerboseOptionSetsTheDisplayModeBeforeInit) {
    RunSetup setup;
    setup.args = {"-v"};
    setup.board = kTestBoard;
    setup.files["check1.cfg"] = kAllOn;
    setup.keys = kCableKeys;
    setup.keysAfter = kFirstCablePrompt;
    const RunResult run = runUtility(setup);
    EXPECT_EQ(run.exitCode, 0);
    // The order of the calls is read from their positions in the trace text: the smaller offset
    // was called first.
    const size_t display = run.trace.find("KXL_displayMode(143)");
    ASSERT_NE(display, std::string::npos) << run.trace;
    EXPECT_LT(display, run.trace.find("KXL_init(0, 0)"));
}

TEST(Run, CountedErrorsGiveTheErrorVerdict) {
    // No selection file: each of the seven keys (SDRAM too) is warned
    // about, counted and skipped.
    RunSetup setup;
    setup.args = {"-B5"};
    setup.board = kTestBoard;
    // With -B5 the run looks for check5.cfg. This file shows that it does not fall back to the one
    // of board 1.
    setup.files["check1.cfg"] = kAllOn;
    const RunResult run = runUtility(setup);
    const std::string warning = selectionWarning("check5.cfg");
    // Each notice has its own warning before it, because each key is looked up anew; the one for
    // SDRAM falls inside the memory section. The 4 counts HOST, HSTREAM, INTERRUPTS and SDRAM, and
    // the rows from FFTTIME on add their selectable ones: 4 + 3 = 7 errors.
    const ChannelText sequence = warning + kSkipHost + warning + kSkipHstream + warning + kSkipInterrupts +
                                 memorySound(warning + kSdramSkipped) +
                                 skipNotices(rowsFrom("FFTTIME"), warning) +
                                 failedVerdict(4 + selectable(rowsFrom("FFTTIME")));
    // Counted errors do not change the exit code; only the verdict text tells them from success.
    EXPECT_EQ(run.exitCode, 0);
    expectChannels(run, healthyRun(sequence, {}, {}, {"screen5.log", "protoc5.log"}));
}

// One failure and what it must leave behind. The console text ends with the blanked key prompt,
// which the logs never receive, so the log body is kept apart from it.
struct StartUpFailure {
    const char* name;
    std::string board;
    std::vector<std::string> directories;  // in the way of a log
    std::string console;                   // after the opening of the run
    bool screenLog, protocolLog;           // which logs exist afterwards
    std::string logBody;                   // the body of each log that exists
    std::string closedHandle;              // the handle abortRun closes
};

// Every fatal start-up failure: its message, the key prompt, the abort
// (board closed, library released, exit code -1), no verdict.
TEST(Run, StartUpFailuresAbortAfterAKey) {
    const std::string wrongBoard = "\n### ОШИБКА: Это не плата KTR620PBX.";
    // The rows follow the order of the start-up. The protocol log is created before the screen
    // log: if the first fails neither exists, if the second fails the protocol log is there with
    // an empty body. Where no board was opened the abort still calls KXL_close with 0. With a
    // wrong board type the board is already open, so only the start of the call is matched and the
    // handle's value stays free.
    const StartUpFailure cases[] = {
        {"protocol log cannot be created",
         kTestBoard,
         {"protoc1.log"},
         "\n### ОШИБКА: НЕ МОГУ ОТКРЫТЬ ФАЙЛ ПРОТОКОЛА ИСПЫТАНИЙ." + kPromptBlanked,
         false,
         false,
         "",
         "KXL_close(0)"},
        {"screen log cannot be created",
         kTestBoard,
         {"screen1.log"},
         "\n### ОШИБКА: НЕ МОГУ ОТКРЫТЬ ФАЙЛ МОНИТОРИНГА ИСПЫТАНИЙ." + kPromptBlanked,
         false,
         true,
         "",
         "KXL_close(0)"},
        {"init fails",
         testBoard({{"driver.init_status", "-3"}}),
         {},
         kInitFailed + kPromptBlanked,
         true,
         true,
         kInitFailed,
         "KXL_close(0)"},
        {"open fails",
         testBoard({{"driver.open_status", "0"}}),
         {},
         kOpening + "\n### ОШИБКА: Не могу открыть плату." + kPromptBlanked,
         true,
         true,
         "\n### ОШИБКА: Не могу открыть плату.",
         "KXL_close(0)"},
        {"another board type",
         testBoard({{"info.type", "0x50640010"}}),
         {},
         kOpening + wrongBoard + kPromptBlanked,
         true,
         true,
         wrongBoard,
         "KXL_close("},
        {"no board type at all",
         testBoard({{"info.type", "0"}}),
         {},
         kOpening + wrongBoard + kPromptBlanked,
         true,
         true,
         wrongBoard,
         "KXL_close("},
    };
    for (const StartUpFailure& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        setup.board = c.board;
        // One key answers the prompt; without it the run would take the end-of-input path tested
        // below.
        setup.keys = "x";
        setup.files["check1.cfg"] = kAllOn;
        // A file placed under "protoc1.log/" makes that name a folder, so the utility cannot
        // create its log there. The files have to be in the setup before the run starts, hence the
        // lambda that fills it first.
        RunResult run = runUtility([&] {
            for (const std::string& dir : c.directories) setup.files[dir + "/.keep"] = "";
            return setup;
        }());
        // An exit status keeps only the low eight bits, so -1 arrives as 255.
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_EQ(run.hasFile("screen1.log"), c.screenLog);
        EXPECT_EQ(run.hasFile("protoc1.log"), c.protocolLog);
        Channels expected{c.console, {}};
        // An entry is added only for a log that must exist. The opening line appears in the
        // console text alone, as the "open fails" row shows.
        if (c.screenLog) expected.logs["screen1.log"] = c.logBody;
        if (c.protocolLog) expected.logs["protoc1.log"] = c.logBody;
        expectChannels(run, expected);
        EXPECT_NE(run.trace.find(c.closedHandle), std::string::npos) << run.trace;
        EXPECT_NE(run.trace.find("KXL_cleanup()"), std::string::npos) << run.trace;
    }
}

TEST(Run, EndOfInputAtTheKeyPromptAbortsAsCtrlCWould) {
    RunSetup setup;
    setup.board = testBoard({{"driver.init_status", "-1"}});
    const RunResult run = runUtility(setup);  // no keys at all
    EXPECT_EQ(run.exitCode, 255);
    // The prompt stays as printed: it is blanked with a carriage return and 47 spaces only after a
    // key has come.
    EXPECT_EQ(run.console, kInitFailed + kPrompt);
    EXPECT_NE(run.trace.find("KXL_cleanup()"), std::string::npos);
}

TEST(Run, ReplacementDriverLibraryFirstOnTheLibraryPathIsUsed) {
    RunSetup setup;
    setup.keys = "k";
    // The folder lies below kBuildDir on purpose: launchUtility then finds the folder of the same
    // name in the Windows build when the cases run under Wine.
    setup.libraryPath = std::string(kBuildDir) + "/fake_kxl";
    setup.env["FAKE_KXL_MARK"] = "fake-used";
    const RunResult run = runUtility(setup);
    // The marker file proves that the replacement was loaded. Its initialization fails, so the run
    // ends in the usual abort after the key, and the empty trace shows that the simulated library
    // took no part.
    EXPECT_TRUE(run.hasFile("fake-used"));
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.console, kInitFailed + kPromptBlanked);
    EXPECT_EQ(run.trace, "");  // the simulated library was never called
}

}  // namespace
