// The run: options, the two logs, opening and identifying the board, the
// configuration check, the tests in their fixed order, the verdict.
//
// Ctrl-C runs abortRun on a thread of its own while the run's thread may be
// inside a library call, even one that waits without limit.  The abort does
// not wait for such a call: it takes the output gate for good (output/gate.h),
// so that the run's thread begins no library call, writes nothing more and
// cannot end the process on its own, then closes the board and releases the
// library, which ends any wait in progress, and ends the process.
#include "run/run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "access/board_test_functions.h"
#include "access/config_check.h"
#include "access/driver.h"
#include "access/identify.h"
#include "access/session.h"
#include "access/test_result.h"
#include "messages/board_tests.h"
#include "messages/log_names.h"
#include "messages/messages.h"
#include "output/gate.h"
#include "output/log_append.h"
#include "output/report.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/interrupt.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/standard_streams.h"
#include "run/globals.h"
#include "run/leak_check.h"
#include "run/selection.h"

namespace {

// The open board, handed to the identification, the configuration check
// and each test; its handle is what the abort closes.
Session session;

// Creates a log anew with the date and time header; false when it cannot be
// created.
bool createLog(const char* name, const LocalTime& now) {
    FILE* log = std::fopen(name, "w+");
    if (log == nullptr) return false;
    std::fclose(log);
    appendToLog(name, formatLine(msg::kLogDateFormat, now.day, now.month, now.year) +
                          formatLine(msg::kLogTimeFormat, now.hour, now.minute, now.second));
    return true;
}

// The abort path (Ctrl-C, or no key can ever come): on whichever thread it
// runs, closes the board, releases the driver library and ends the process
// with exit code -1, printing nothing.
[[noreturn]] void abortRun() {
    if (!beginAbort()) parkForever();  // an abort under way ends the process
    // Without the gate the run's thread may be inside a console write that
    // does not complete, holding standard output: it is not touched then.
    const bool gateTaken = closeGateForAbort();
    kxl::close(session.handle);
    kxl::cleanup();
    keyboardRestore();
    if (gateTaken) std::fflush(stdout);
    checkLeaksBeforeQuickExit();
    endProcessAtOnce(-1);
}

// A failure the run cannot go on from before the tests: the operator
// acknowledges it, the board is closed.
[[noreturn]] void failStartUp(const char* message) {
    reportAll("%s", message);
    waitAnyKey();
    endRun(-1, BoardAtEnd::Close);
}

// What a test found counts towards the verdict; a fatal finding ends the
// run there, the board left open.
void account(const TestResult& result) {
    errorCount += result.errors;
    if (result.outcome == Outcome::Fatal) endRun(-1, BoardAtEnd::LeaveOpen);
}

// Asks the selection file about a test, counting what the lookup found;
// true when the test is skipped.
bool selectedOff(const char* key) {
    const TestSelection selection = selectTest(key, static_cast<int>(std::strlen(key)));
    errorCount += selection.errors;
    return selection.skipped;
}

// The test functions, row for row of kBoardTests: the same list's
// functions.
using TestFunction = TestResult (*)(const Session&);
#define KTR_TEST_FUNCTION(function, ...) function,
constexpr TestFunction kTestFunctions[] = {KTR_BOARD_TESTS(KTR_TEST_FUNCTION)};
#undef KTR_TEST_FUNCTION

constexpr size_t rowOf(std::string_view key) {
    size_t row = 0;
    while (row < kBoardTestCount && (kBoardTests[row].key == nullptr || key != kBoardTests[row].key)) ++row;
    return row;
}
// In continuous mode the host data exchange test, the first, repeats in
// place of itself and of the host stream test after it.
constexpr size_t kHostExchangeRow = rowOf("HOST");
constexpr size_t kHostStreamRow = rowOf("HSTREAM");
static_assert(kHostExchangeRow == 0 && kHostStreamRow == 1);

// Whether the run makes the test of a row: not when the board lacks what
// it needs, nor when the selection file switches it off (which is said).
bool makes(const BoardTest& row) {
    if (row.needsSdram && session.sdramSize == 0) return false;
    if (row.key == nullptr || !selectedOff(row.key)) return true;
    reportAll("%s", row.skipNotice);
    return false;
}

void runTestSequence() {
    size_t first = 0;
    if (continuousMode) {
        // Only Ctrl-C or a fatal failure inside it ends the repetition;
        // switched off, it is passed over without a word.
        if (!selectedOff(kBoardTests[kHostExchangeRow].key))
            for (;;) account(kTestFunctions[kHostExchangeRow](session));
        first = kHostStreamRow + 1;
    }
    for (size_t row = first; row < kBoardTestCount; ++row) {
        if (!makes(kBoardTests[row])) continue;
        if (kBoardTests[row].runPrintsTitle) reportAll("%s", kBoardTests[row].title);
        account(kTestFunctions[row](session));
    }
}

}  // namespace

void parseOptions(int argc, char** argv) {
    forEachOption(argc, argv, [](char letter, const char* rest) {
        switch (letter) {
            case 'B':
                boardNumber = decimalNumber(rest);
                break;
            case 'C':
                continuousMode = 1;
                break;
            case 'V':
                kxl::displayMode(0x8F);
                break;
            default:
                break;
        }
    });
}

void nameLogs(int32_t board) {
    static_assert(sizeof(LogNames::protocol) <= sizeof protocolLogName &&
                  sizeof(LogNames::screen) <= sizeof screenLogName);
    const LogNames names = logNamesOf(board);
    std::strcpy(protocolLogName, names.protocol);
    std::strcpy(screenLogName, names.screen);
}

void endRun(int code, BoardAtEnd board) {
    enterGate();  // held until the process ends
    runEndsByItself();
    if (board == BoardAtEnd::Close) {
        kxl::close(session.handle);
        kxl::cleanup();
    }
    keyboardRestore();
    std::exit(code);
}

void runTests(int argc, char** argv) {
    // Before anything is opened (the driver library's first call, for -V,
    // comes with the options): a log must not take the place of a closed
    // standard input, output or error.
    openStandardStreams();
    // No key can ever come: the run ends as by Ctrl-C.
    setNoKeyAction(abortRun);
    parseOptions(argc, argv);
    nameLogs(boardNumber);
    // The run holds its logs until it ends, before it creates them: another
    // run of a board with the same logs, still going, keeps them untouched.
    if (lockForLifetime(protocolLogName) == FileLock::HeldElsewhere) {
        conPrintf(msg::kLogsBusyErrorFormat, protocolLogName, screenLogName);
        endRun(-1, BoardAtEnd::LeaveOpen);
    }

    const LocalTime now = localTimeNow();
    if (!createLog(protocolLogName, now)) {
        conPrintf("%s", msg::kProtocolLogCreateError);
        waitAnyKey();
        endRun(-1, BoardAtEnd::Close);
    }
    if (!createLog(screenLogName, now)) {
        conPrintf("%s", msg::kScreenLogCreateError);
        waitAnyKey();
        endRun(-1, BoardAtEnd::Close);
    }

    installInterruptHandler(abortRun);

    if (kxl::init(0, 0) < 0) failStartUp(msg::kLibraryInitError);
    conPrintf("%s", msg::kOpeningBoard);
    session.handle = kxl::open(boardNumber, 0, 0);
    if (session.handle <= 0) failStartUp(msg::kBoardOpenError);
    if (identifyBoard(session) == -5) failStartUp(msg::kWrongBoardError);

    // Held until the process ends.
    session.txBuf = static_cast<uint32_t*>(std::malloc(kTestBufferBytes));
    session.rxBuf = static_cast<uint32_t*>(std::malloc(kTestBufferBytes));
    session.auxBuf = static_cast<uint32_t*>(std::malloc(kTestBufferBytes));
    if (session.txBuf == nullptr || session.rxBuf == nullptr || session.auxBuf == nullptr) {
        reportAll("%s", msg::kTestBuffersError);
        waitAnyKey();
        endRun(-1, BoardAtEnd::Close);
    }

    if (boardConfigCheck(session) != 0) reportAll("%s", msg::kConfigCheckError);

    runTestSequence();

    // From the verdict on the run ends by itself: the gate stays held, and
    // a Ctrl-C now changes nothing (one close, one cleanup, exit code 0).
    enterGate();
    runEndsByItself();
    if (errorCount == 0)
        reportAll("%s", msg::kVerdictPassed);
    else
        reportAll(msg::kVerdictFailedFormat, errorCount);
    endRun(0, BoardAtEnd::Close);
}
