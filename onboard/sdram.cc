/*
 * Loads a DSP program and then acts as the reading end of a word stream. The first word must match
 * the session's SDRAM size, and the phases then follow in the order of the title table. Host and
 * DSP stay in step only by word count, so each word sent has to be read here in its turn.
 */
#include "onboard/sdram.h"

#include <iterator>

#include "access/board_test_functions.h"
#include "access/driver.h"
#include "access/loader.h"
#include "messages/messages.h"
#include "onboard/dsp_io.h"
#include "output/report.h"
#include "protocol/board_test_words.h"

namespace {

// Each phase's title: the console shows it over the progress line, the
// screen log gets it as a line of its own.
struct PhaseTitle {
    const char* console;
    const char* log;
};

// The length of this table also sets how many phases the host reads.
const PhaseTitle kPhaseTitles[] = {
    {msg::kSdramRunningZeroConsole, msg::kSdramRunningZeroLog},
    {msg::kSdramRunningOneConsole, msg::kSdramRunningOneLog},
    {msg::kSdramRandomConsole, msg::kSdramRandomLog},
};

void showPhaseTitle(const PhaseTitle& title) {
    reportBlock({{title.console, title.log, Logs::Screen}});
}

}  // namespace

TestResult sdramTest(const Session& session, const char* fileName) {
    const int32_t handle = session.handle;
    const uint32_t expectedSize = session.sdramSize;
    if (loadDspProgram(handle, fileName, -1, 0) < 0) {
        reportAll("%s", msg::kTestProgramLoadError);
        return TestResult::failed(0);
    }
    const uint32_t size = receiveWord(handle);
    if (size != expectedSize) {
        reportAll(msg::kSdramSizeMismatchFormat, expectedSize, size);
        return TestResult::failed(1);  // the program is left running
    }

    // Whole steps only, as the division drops a remainder.
    const uint32_t steps = expectedSize / SDRAMTST_STEP_WORDS;
    int32_t errors = 0;
    conPrintf("%s", "\n");
    showPhaseTitle(kPhaseTitles[0]);
    for (std::size_t phase = 0; phase < std::size(kPhaseTitles); ++phase) {
        int phaseErrors = 0;
        for (uint32_t step = 0; step < steps; ++step) {
            const uint32_t word = receiveWord(handle);
            if (word == SDRAMTST_PROGRESS_WORD) {
                conPrintf("\r%ld"_w, static_cast<int32_t>(step));
            } else if (word == DSP_ERROR_WORD) {
                // Three separate statements fix the reading order, which function arguments would
                // not. Left unread, these words would be taken for the next steps.
                const uint32_t address = receiveWord(handle);
                const uint32_t written = receiveWord(handle);
                const uint32_t read = receiveWord(handle);
                reportScreen(msg::kSdramMismatchFormat, address, written, read);
                ++errors;
                // The limit applies per phase, the result to the whole run: 15 errors in each
                // phase run to the end and count 45, while 3 and then 16 stop the second phase
                // with 19.
                if (++phaseErrors == kSdramPhaseErrorLimit) {
                    kxl::reset(handle, 0);
                    return TestResult::failed(errors);
                }
            }
        }
        // Its value is ignored, but unread it would pass for the next phase's first step.
        receiveWord(handle);  // the phase's closing word
        conPrintf("%s", "\r      ");
        if (phase + 1 < std::size(kPhaseTitles)) showPhaseTitle(kPhaseTitles[phase + 1]);
    }

    if (errors == 0) {
        reportBlock({{msg::kMemoryTestDone, msg::kMemoryTestDoneLog, Logs::Both}});
    }
    kxl::reset(handle, 0);
    return TestResult::counted(errors);
}

TestResult sdramTest(const Session& session) {
    return sdramTest(session, "sdramtst.ldr");
}
