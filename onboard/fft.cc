#include "onboard/fft.h"

#include <bit>

#include "access/board_test_functions.h"
#include "access/driver.h"
#include "access/loader.h"
#include "access/session.h"
#include "messages/messages.h"
#include "output/report.h"
#include "protocol/board_test_words.h"

namespace {

// One checked value: F[index] (Re X[k] = F[2k], Im X[k] = F[2k + 1]) must
// lie within [low, high], compared in double precision.
struct Check {
    // Even indexes are real parts and odd ones imaginary: 257 is Im X[128]. Equal bounds demand
    // the exact value.
    int index;
    double low;
    double high;
};

// X[k] of x[n] = n: X[0] = 523776, else -512 + 512 cot(pi k / 1024) i.
const Check kChecks[] = {
    {0, 523776.0, 523776.0}, {256, -512.5, -511.5},  {512, -512.5, -511.5},  {768, -512.5, -511.5},
    {1024, -512.5, -511.5},  {1280, -512.5, -511.5}, {1536, -512.5, -511.5}, {1792, -512.5, -511.5},
    {3, 166885.0, 166886.0}, {257, 1236.0, 1236.5},  {513, 512.0, 512.0},    {769, 212.0, 212.1},
    {1025, 0.0, 0.0},        {1281, -212.1, -212.0}, {1537, -512.0, -512.0}, {1793, -1236.1, -1236.0},
};

}  // namespace

bool fftResultCorrect(const uint32_t* result) {
    for (const Check& check : kChecks) {
        const double value = std::bit_cast<float>(result[check.index]);
        // Written as a negated "inside" test because comparisons with NaN are false; testing for
        // "outside" would let NaN through.
        if (!(value >= check.low && value <= check.high)) return false;
    }
    return true;
}

// A wrong result and a cycle count over the limit count one error each
// (the count is not checked after a wrong result); a program that cannot be
// loaded fails the test without counting.
TestResult fftTest(const Session& session) {
    const int32_t handle = session.handle;
    uint32_t* const txBuf = session.txBuf;
    reportAll("%s", msg::kFftTitle);
    if (loadDspProgram(handle, "cfft1k.ldr", 0, 0) < 0) {
        reportAll("%s", msg::kTestProgramLoadError);
        return TestResult::failed(0);
    }
    uint32_t timing[CFFT1K_TIMING_WORDS] = {};
    uint32_t size = sizeof timing;
    kxl::getMsg(handle, 0, timing, &size, -1);
    // size is both input and output of getMsg, so it must be set again before the second message.
    size = CFFT1K_RESULT_BYTES;
    kxl::getMsg(handle, 0, txBuf, &size, -1);

    if (!fftResultCorrect(txBuf)) {
        reportAll("%s", msg::kFftResultError);
        return TestResult::failed(1);
    }
    // Unsigned subtraction stays right if the counter wraps once: from 0xFFFFFFF0 to 0x10 gives
    // 0x20 cycles.
    const uint32_t cycles = timing[CFFT1K_END_WORD] - timing[CFFT1K_START_WORD];
    // The limit itself still passes: 11740 is accepted, 11741 is not.
    if (cycles > kFftCycleLimit) {
        reportBlock({lineToAll(msg::kFftTooSlowTitle),
                     lineToAll(formatLine(msg::kFftCyclesOverFormat, static_cast<int32_t>(cycles)))});
        return TestResult::failed(1);
    }
    // The factor is the clock period in microseconds: 1/250 MHz is 0.004, so 10000 cycles take 40
    // microseconds.
    if (session.dspClockMhz == 250)
        reportAll(msg::kFftDone250Format, static_cast<int32_t>(cycles), cycles * 0.004);
    else if (session.dspClockMhz == 300)
        reportAll(msg::kFftDone300Format, static_cast<int32_t>(cycles), cycles * 0.00333);
    return TestResult::passed();
}
