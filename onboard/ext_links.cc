// The external link ports test: the three pairs of link ports, each joined
// by a cable the operator fits and tested by a program for the pair.
#include "access/board_test_functions.h"
#include "access/driver.h"
#include "access/loader.h"
#include "access/session.h"
#include "messages/messages.h"
#include "onboard/dsp_io.h"
#include "output/report.h"
#include "protocol/board_test_words.h"

namespace {

struct LinkPair {
    const char* cablePrompt;
    const char* pairLine;
    const char* program250;  // for a 250 MHz DSP
    const char* program300;  // for any other clock
    int32_t stepTimeoutMs;
};

const LinkPair kPairs[] = {
    {msg::kCableLinks12Prompt, msg::kPairLinks12Line, "l1l2_250.ldr", "l1l2_300.ldr", 1000},
    {msg::kCableLinks13Prompt, msg::kPairLinks13Line, "l1l3_250.ldr", "l1l3_300.ldr", 100},
    {msg::kCableLinks23Prompt, msg::kPairLinks23Line, "l2l3_250.ldr", "l2l3_300.ldr", 100},
};

constexpr int kStepsPerPair = 100;

// One step message; false when none came within the time-out.
bool receiveStep(int32_t handle, int32_t timeoutMs, uint32_t& word) {
    // The size goes in as the room in the buffer and comes back as the bytes received, so zero
    // means that the time-out passed.
    uint32_t size = sizeof word;
    kxl::getMsg(handle, 0, &word, &size, timeoutMs);
    return size != 0;
}

}  // namespace

// Every error is listed and counted.
TestResult extLinksTest(const Session& session) {
    const int32_t handle = session.handle;
    int32_t linkErrors = 0;
    auto countError = [&linkErrors] { ++linkErrors; };
    reportAll("%s", msg::kExtLinksTitle);
    for (const LinkPair& pair : kPairs) {
        conPrintf("%s", pair.cablePrompt);
        conPrintf("%s", msg::kCableKeyPrompt);
        readOperatorKey();  // any key goes on, ESC too
        reportScreen("%s", pair.pairLine);

        // The total so far, to tell this pair's errors from earlier ones: after 2 errors in pair
        // one, a clean pair two ends at 2 == 2 and is still reported as passed.
        const int32_t pairStart = linkErrors;
        const char* program = session.dspClockMhz == 250 ? pair.program250 : pair.program300;
        if (loadDspProgram(handle, program, -1, 1) < 0) {
            reportScreen("%s", msg::kLinkProgramLoadError);
            countError();
        } else {
            for (int step = 0; step < kStepsPerPair; ++step) {
                uint32_t word = 0;
                if (!receiveStep(handle, pair.stepTimeoutMs, word)) {
                    reportScreen("%s", msg::kLinkNoAnswerError);
                    countError();
                    // A silent program costs one error and one time-out, not one for each step
                    // left.
                    break;
                }
                // Any other word counts as a good step; its value is not checked.
                if (word != DSP_ERROR_WORD) continue;
                // The error word is followed by two more messages, sent word first. Both must be
                // taken here, or the next step would read them as its own answer.
                const uint32_t sent = receiveWord(handle);
                const uint32_t received = receiveWord(handle);
                reportScreen(msg::kLinkMismatchFormat, sent, received);
                countError();
            }
        }
        if (linkErrors == pairStart) reportScreen("%s", msg::kLinkPairPassed);
    }
    if (linkErrors == 0)
        reportAll("%s", msg::kExtLinksPassed);
    else
        reportAll(msg::kExtLinksFailedFormat, linkErrors);
    return TestResult::counted(linkErrors);
}
