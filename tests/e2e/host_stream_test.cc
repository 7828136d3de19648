// The host stream test: the stream service captured, its cyclic buffer set
// up, the DSP feeding it, the polls and the rate; and every way the set-up
// or a poll can fail.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/harness.h"
#include "tests/e2e/host_texts.h"
#include "tests/e2e/texts.h"

using namespace texts;

namespace {

// The stream service's calls in the trace, state requests counted apart.
struct StreamCalls {
    // Whole trace lines in trace order, statuses included, so comparing this list checks the order
    // of the calls and their results together.
    std::vector<std::string> calls;
    // Counts failed requests too; a failed one is therefore both counted here and listed in calls.
    size_t stateRequests = 0;
};

// Goes through the trace line by line and keeps those that begin with one of the service's calls.
// A healthy run makes 512 state requests, so the successful ones are reduced to a number and the
// remaining list stays short enough to write out in a case.
StreamCalls streamCalls(const std::string& trace) {
    StreamCalls found;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        // The prefix stops before the status, so it matches whatever the request returned.
        if (line.starts_with("KXL_ctrl(1, 1, 0xe05, buf) = ")) {
            ++found.stateRequests;
            // A failed request, such as one ending in "= -7", goes on to the loop below, where the
            // "KXL_ctrl(" prefix lists it at its place among the other calls.
            if (line.ends_with("= 0")) continue;
        }
        // The load is matched with its program name, which keeps loads of other programs out, and
        // without its status, so a load that returns -2 is listed as well.
        for (const char* call : {"KXL_serviceList(", "KXL_capture(", "KXL_ctrl(", "KXL_release(",
                                 "KXL_load(257, 0, \"tst_strm.ldr\""})
            if (line.starts_with(call)) found.calls.push_back(line);
    }
    return found;
}

// The cases below also pick these lines by index to describe a set-up that breaks off early, so
// their order and number must stay in step with those uses.
const std::vector<std::string> kSetUp = {
    "KXL_serviceList(257, 1, buf, 0, buf) = 0",
    "KXL_serviceList(257, 1, buf, 10, buf) = 0",
    "KXL_capture(257, 1, &1, \"STREAM0\", 5000) = 1",
    "KXL_ctrl(1, 1, 0xe00, buf) = 0",
};
// Left out as a whole in capture mode 2; when the start fails, the load line is used alone.
const std::vector<std::string> kLoadAndStart = {
    "KXL_load(257, 0, \"tst_strm.ldr\", 0, 0) = 0",
    "KXL_ctrl(1, 1, 0xe03, buf) = 0",
};
// Expected wherever the start succeeded, also after ESC or a failed poll, and absent when the load
// or the start failed.
const std::vector<std::string> kStop = {"KXL_ctrl(1, 1, 0xe04, 0) = 0"};
// Undoes the set-up in reverse. When the 0xe00 call fails, the release is expected without the
// 0xe02 call; when the capture fails, neither is.
const std::vector<std::string> kGiveBack = {"KXL_ctrl(1, 1, 0xe02, buf) = 0", "KXL_release(1, 1) = 0"};

// Takes the left list by value, so the shared constants stay unchanged when joined.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Looked for in the raw console because masking turns a rate into "# MB/c", which would hide
// whether it was zero.
const std::string kNoRate = "Скорость обмена - 0.000000 MB/c";

// The cases fill this by position, so a new field belongs at the end with a default, as inputOpen
// has.
struct StreamCase {
    const char* name;
    BoardKeys board;
    std::string keys;
    std::string removeProgram;
    ChannelTexts shown;              // between the HOST and the INTERRUPTS skip notices
    std::vector<std::string> calls;  // the stream service's calls, state requests but failed ones apart
    size_t stateRequests;
    std::string consoleHolds;  // raw text the console must hold, if any
    bool inputOpen = false;    // standard input stays open, with no key in it
};

TEST(HostStream, PollsTheBufferAndReportsTheRate) {
    // Here polls is the number of good polls before the failure, and code is the status as eight
    // hexadecimal digits: -7 gives FFFFFFF9. The status lines and the error stand in the first
    // text alone; the other two go straight from title to rate.
    const auto failedPoll = [](int polls, const std::string& code) {
        const std::string error = "\n### ERROR:  KXLctrl_STREAM_CBUF_STATE error code " + code;
        return ChannelTexts(kStreamTitle + statusLines(polls) + error + "\n" + kStreamRate,
                            kStreamTitle + kStreamRate, kStreamTitle + kStreamRate);
    };
    // Where a request fails, the count includes it: with three good requests first, three status
    // lines are shown, stateRequests is 4 and the "= -7" line stands between start and stop.
    const StreamCase cases[] = {
        {"healthy", {}, "", "", streamTest(), kSetUp + kLoadAndStart + kStop + kGiveBack, 512, ""},
        // As in a whole run, where the keys for later tests come later: no
        // poll may wait for a key that is not there.
        {"healthy, the keyboard input open and empty",
         {},
         "",
         "",
         streamTest(),
         kSetUp + kLoadAndStart + kStop + kGiveBack,
         512,
         "",
         true},
        {"ESC at the first poll",
         {},
         "\x1b",
         "",
         streamTest(1),
         kSetUp + kLoadAndStart + kStop + kGiveBack,
         1,
         kNoRate},
        {"the first state request fails",
         {{"stream.state_status", "-1"}},
         "",
         "",
         failedPoll(0, "FFFFFFFF"),
         kSetUp + kLoadAndStart + std::vector<std::string>{"KXL_ctrl(1, 1, 0xe05, buf) = -1"} + kStop +
             kGiveBack,
         1,
         kNoRate},
        {"the fourth state request fails",
         {{"stream.state_status", "-7"}, {"stream.state_failures_after", "3"}},
         "",
         "",
         failedPoll(3, "FFFFFFF9"),
         kSetUp + kLoadAndStart + std::vector<std::string>{"KXL_ctrl(1, 1, 0xe05, buf) = -7"} + kStop +
             kGiveBack,
         4,
         ""},
        {"capture mode 2: no program, no start, no stop",
         {{"stream.capture_mode", "2"}, {"rates.stream", "20000"}},
         "",
         "",
         streamTest(),
         std::vector<std::string>{kSetUp[0], kSetUp[1], "KXL_capture(257, 1, &1, \"STREAM0\", 5000) = 1",
                                  kSetUp[3]} +
             kGiveBack,
         512,
         ""},
        {"block numbers beyond the buffer",
         {{"stream.block_numbers_wrap", "false"}},
         "",
         "",
         streamTest(),
         kSetUp + kLoadAndStart + kStop + kGiveBack,
         512,
         "[блок вне буфера]"},
        {"tst_strm.ldr missing",
         {},
         "",
         "tst_strm.ldr",
         ChannelTexts(kStreamTitle + "\n### ОШИБКА: не могу загрузить файл 'tst_strm.ldr'"),
         kSetUp + std::vector<std::string>{"KXL_load(257, 0, \"tst_strm.ldr\", 0, 0) = -2"} + kGiveBack,
         0,
         ""},
        {"capture fails",
         {{"stream.capture_status", "-6"}},
         "",
         "",
         ChannelTexts(kStreamTitle + "\n### ERROR:  KXL_capture error code FFFFFFFA"),
         {kSetUp[0], kSetUp[1], "KXL_capture(257, 1, &1, \"STREAM0\", 5000) = -6"},
         0,
         ""},
        {"buffer set-up fails",
         {{"stream.alloc_status", "-7"}},
         "",
         "",
         ChannelTexts(kStreamTitle + "\n### ERROR:  KXLctrl_STREAM_CBUF_ALLOC error code FFFFFFF9"),
         {kSetUp[0], kSetUp[1], kSetUp[2], "KXL_ctrl(1, 1, 0xe00, buf) = -7", "KXL_release(1, 1) = 0"},
         0,
         ""},
        {"stream start fails",
         {{"stream.start_status", "-8"}},
         "",
         "",
         ChannelTexts(kStreamTitle + "\n### ERROR:  KXLctrl_STREAM_CBUF_START error code FFFFFFF8"),
         kSetUp + std::vector<std::string>{kLoadAndStart[0], "KXL_ctrl(1, 1, 0xe03, buf) = -8"} + kGiveBack,
         0,
         ""},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        setup.board = testBoard(c.board);
        setup.files["check1.cfg"] = selectionWith({"HSTREAM"});
        setup.keys = c.keys;
        setup.keepInputOpen = c.inputOpen;
        if (!c.removeProgram.empty()) setup.removePrograms = {c.removeProgram};
        const RunResult run = runUtility(setup);
        // A failed set-up or poll still exits with 0, and the notices of the later tests follow
        // it.
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        expectChannels(run, healthyRun(kSkipHost + c.shown + kSkipInterrupts + kAfterHostTests));
        const StreamCalls calls = streamCalls(run.trace);
        EXPECT_EQ(calls.calls, c.calls);
        EXPECT_EQ(calls.stateRequests, c.stateRequests);
        if (!c.consoleHolds.empty()) {
            EXPECT_NE(run.console.find(c.consoleHolds), std::string::npos);
        }
    }
}

}  // namespace
