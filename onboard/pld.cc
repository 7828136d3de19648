#include "onboard/pld.h"

#include <algorithm>

#include "access/board_test_functions.h"
#include "access/driver.h"
#include "access/loader.h"
#include "access/session.h"
#include "messages/messages.h"
#include "output/report.h"
#include "protocol/board_test_words.h"

uint32_t expectedPldWord(uint32_t n) {
    const uint32_t k = n % 64;
    // Shifting a 32-bit value by 32 or more is undefined, so k >= 32 takes all ones directly. For
    // n = 67, k is 3, ones is 7, and the upper half of the block gives ~7 = 0xFFFFFFF8.
    const uint32_t ones = k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1;
    return n % 128 < 64 ? ones : ~ones;
}

// Lists and counts every differing word; fatal when pldtest.ldr cannot be
// loaded.
TestResult pldInterfaceTest(const Session& session) {
    const int32_t handle = session.handle;
    uint32_t* const rxBuf = session.rxBuf;
    reportAll("%s", msg::kPldTitle);
    if (loadDspProgram(handle, "pldtest.ldr", -1, 0) < 0) {
        reportAll("%s", msg::kPldtestLoadError);
        return TestResult::fatal();
    }
    // Words the message does not deliver compare as 0, never as what an
    // earlier test left in the buffer.
    std::fill(rxBuf, rxBuf + PLDTEST_WORDS, 0u);
    uint32_t size = PLDTEST_WORDS * 4;
    kxl::getMsg(handle, 0, rxBuf, &size, -1);

    int32_t errors = 0;
    for (uint32_t n = 0; n < PLDTEST_WORDS; ++n) {
        const uint32_t expected = expectedPldWord(n);
        if (rxBuf[n] == expected) continue;
        ++errors;
        reportScreen(msg::kPldMismatchFormat, rxBuf[n], expected);
    }
    if (errors == 0)
        reportAll("%s", msg::kPldPassed);
    else
        reportAll(msg::kPldFailedFormat, errors);
    return TestResult::counted(errors);
}
