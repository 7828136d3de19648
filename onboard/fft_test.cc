// The FFT result check at its bounds: values the simulated board does not
// produce on its own.
#include "onboard/fft.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The transform of x[n] = n in single precision: X[0] = 523776, else
// -512 + 512 cot(pi k / 1024) i.
std::vector<uint32_t> exactResult() {
    std::vector<uint32_t> result(2048);
    for (int k = 0; k < 1024; ++k) {
        const double re = k == 0 ? 523776.0 : -512.0;
        // Both special cases are needed: k = 0 would divide by zero, and at k = 512 the rounded pi
        // gives a tiny nonzero quotient, which the exact check for 0 would refuse.
        const double im = k == 0 || k == 512 ? 0.0 : 512.0 / std::tan(std::numbers::pi * k / 1024);
        result[2 * k] = std::bit_cast<uint32_t>(static_cast<float>(re));
        result[2 * k + 1] = std::bit_cast<uint32_t>(static_cast<float>(im));
    }
    return result;
}

TEST(FftResultCheck, EachValueAgainstItsBounds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case replaces one value of a correct result, so that value alone decides. Near 523776
    // floats lie 0.03125 apart, which makes 523775.96875 the next one down. 212.1f widens to
    // slightly more than the double 212.1 and so fails. Index 5, Im X[2], is not among the checked
    // ones, so even NaN passes there.
    const struct {
        const char* name;
        int index;
        float value;
        bool correct;
    } cases[] = {
        {"the exact transform", 0, 523776.0f, true},
        {"Re X[0] one step below 523776", 0, 523775.96875f, false},
        {"Re X[128] at -511.5", 256, -511.5f, true},
        {"Re X[896] above -511.5", 1792, -511.49997f, false},
        {"Im X[1] alone out of range", 3, 166886.02f, false},
        {"Im X[128] at 1236.5", 257, 1236.5f, true},
        {"Im X[384] = 212.1f, above the double 212.1", 769, 212.1f, false},
        {"Im X[512] not exactly 0", 1025, 1e-30f, false},
        {"Im X[896] = -1236.1f, above the double -1236.1", 1793, -1236.1f, true},
        {"Re X[640] no number", 1280, nan, false},
        {"Im X[1] no number", 3, nan, false},
        {"a value no check looks at", 5, nan, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that an earlier replacement does not linger.
        std::vector<uint32_t> result = exactResult();
        result[c.index] = std::bit_cast<uint32_t>(c.value);
        EXPECT_EQ(fftResultCorrect(result.data()), c.correct);
    }
}

}  // namespace
