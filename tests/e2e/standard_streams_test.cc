// A run started without standard input, output or error: standard input
// closed reads as standard input at its end, and no log takes the place of
// a closed stream (the keyboard reading the run's own protocol log would
// answer its prompts).
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

// A log without its date and time header, figures masked: two runs'
// logs compared.
std::string logBody(const RunResult& run, const std::string& name) {
    const std::string log = run.file(name);
    std::smatch header;
    if (!std::regex_search(log, header, std::regex(logHeaderPattern()),
                           std::regex_constants::match_continuous))
        return "no date and time header in " + name + ": " + log;
    return maskVaryingFigures(log.substr(static_cast<size_t>(header.length(0))));
}

RunResult runWithClosed(std::vector<int> closed) {
    RunSetup setup;
    setup.board = kTestBoard;
    // The link ports test asks for a key at once; no key comes.
    setup.files["check1.cfg"] = selectionWith({"EXTLINKS"});
    setup.closedStreams = std::move(closed);
    return runUtility(setup);
}

TEST(StandardStreams, ClosedStreamsRunAsWithStandardInputAtItsEnd) {
    const RunResult atEnd = runWithClosed({});
    ASSERT_FALSE(atEnd.timedOut);
    ASSERT_EQ(atEnd.exitCode, 255) << atEnd.errors;
    ASSERT_TRUE(atEnd.console.ends_with(kFirstCablePrompt + "\nи нажмите любую клавишу . . ."))
        << atEnd.console;
    ASSERT_EQ(atEnd.console.find(kSuccess), std::string::npos);

    struct Case {
        const char* name;
        std::vector<int> closed;
    };
    const Case cases[] = {
        {"standard input closed", {0}},  {"standard output closed", {1}},
        {"standard error closed", {2}},  {"standard input and output closed", {0, 1}},
        {"all three closed", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wine itself, a POSIX program, does not start with more than one
        // of them closed (its server connection takes their places: it
        // ends with "Protocol error" before the program's first call).
        if (windowsTarget() && c.closed.size() > 1) continue;
        const RunResult run = runWithClosed(c.closed);
        const bool withoutOutput = std::find(c.closed.begin(), c.closed.end(), 1) != c.closed.end();
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 255) << run.errors;
        EXPECT_EQ(maskVaryingFigures(run.console), withoutOutput ? "" : maskVaryingFigures(atEnd.console));
        EXPECT_EQ(run.errors, "");
        for (const char* log : {"protoc1.log", "screen1.log"})
            EXPECT_EQ(logBody(run, log), logBody(atEnd, log)) << log;
        EXPECT_NE(run.trace.find("KXL_cleanup()"), std::string::npos) << run.trace;
    }
}

}  // namespace
