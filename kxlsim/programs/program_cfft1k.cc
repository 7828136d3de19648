// cfft1k.ldr: the 1024-point complex FFT of x[n] = n.
//
// Once started it builds the input and the twiddle table, reads the cycle
// counter, transforms in place (bit-reversed order, then ten radix-2 stages
// on the FFT unit), reads the counter again, and sends two messages
// (protocol/board_test_words.h): the timing words {end, end high, start,
// start high} and the 1024 results as single-precision pairs, real part
// first.
//
// Cycles: the input costs 1 per point and the twiddle table 8 per entry
// before the start; the transform costs 1 per point for the reordering, 24
// per stage and the FFT unit's cycles per butterfly (nominal 2), so a sound
// board takes 1024 + 10 * 24 + 5120 * 2 = 11504 cycles.
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "kxlsim/dsp.h"
#include "kxlsim/programs/programs.h"
#include "protocol/board_test_words.h"

namespace kxlsim {

namespace {

constexpr std::uint32_t kPoints = CFFT1K_POINTS;
constexpr std::uint32_t kStages = std::countr_zero(kPoints);
constexpr std::uint64_t kInputCyclesPerPoint = 1;
constexpr std::uint64_t kTwiddleCyclesPerEntry = 8;
constexpr std::uint64_t kReorderCyclesPerPoint = 1;
constexpr std::uint64_t kStageCycles = 24;

using Complex = std::complex<float>;

class Cfft1kProgram final : public Program {
public:
    void run(Dsp& dsp) override {
        std::vector<Complex> x(kPoints);
        for (std::uint32_t n = 0; n < kPoints; ++n) x[n] = Complex(static_cast<float>(n), 0.0f);
        dsp.consume_cycles(kInputCyclesPerPoint * kPoints);
        const std::vector<Complex> twiddles = twiddle_table();
        dsp.consume_cycles(kTwiddleCyclesPerEntry * twiddles.size());

        const std::uint64_t start = dsp.cycles();
        transform(dsp, x, twiddles);
        const std::uint64_t end = dsp.cycles();

        std::uint32_t timing[CFFT1K_TIMING_WORDS] = {};
        timing[CFFT1K_END_WORD] = static_cast<std::uint32_t>(end);
        timing[CFFT1K_END_HIGH_WORD] = static_cast<std::uint32_t>(end >> 32);
        timing[CFFT1K_START_WORD] = static_cast<std::uint32_t>(start);
        timing[CFFT1K_START_HIGH_WORD] = static_cast<std::uint32_t>(start >> 32);
        dsp.send_words_to_host(timing);

        std::vector<std::uint32_t> result;
        result.reserve(2 * kPoints);
        for (const Complex& value : x) {
            result.push_back(std::bit_cast<std::uint32_t>(value.real()));
            result.push_back(std::bit_cast<std::uint32_t>(value.imag()));
        }
        dsp.send_words_to_host(result);
    }

private:
    // W^j = e^(-2 pi i j / N) for j < N / 2, rounded to single precision.
    // The second quarter is the first turned by -i, so that W^(N/4) is -i
    // exactly.
    static std::vector<Complex> twiddle_table() {
        std::vector<Complex> w(kPoints / 2);
        const std::uint32_t quarter = kPoints / 4;
        for (std::uint32_t j = 0; j < quarter; ++j) {
            const double angle = 2.0 * std::numbers::pi * j / kPoints;
            w[j] = Complex(static_cast<float>(std::cos(angle)), static_cast<float>(-std::sin(angle)));
        }
        for (std::uint32_t j = quarter; j < kPoints / 2; ++j)
            w[j] = Complex(w[j - quarter].imag(), -w[j - quarter].real());
        return w;
    }

    static std::uint32_t reversed(std::uint32_t n) {
        std::uint32_t r = 0;
        for (std::uint32_t bit = 0; bit < kStages; ++bit) r |= (n >> bit & 1u) << (kStages - 1 - bit);
        return r;
    }

    // Radix-2 decimation in time.
    static void transform(Dsp& dsp, std::vector<Complex>& x, const std::vector<Complex>& twiddles) {
        for (std::uint32_t n = 0; n < kPoints; ++n)
            if (const std::uint32_t r = reversed(n); n < r) std::swap(x[n], x[r]);
        dsp.consume_cycles(kReorderCyclesPerPoint * kPoints);
        for (std::uint32_t half = 1; half < kPoints; half *= 2) {
            dsp.consume_cycles(kStageCycles);
            const std::uint32_t stride = kPoints / (2 * half);
            for (std::uint32_t group = 0; group < kPoints; group += 2 * half)
                for (std::uint32_t j = 0; j < half; ++j)
                    dsp.butterfly(x[group + j], x[group + j + half], twiddles[j * stride]);
        }
    }
};

}  // namespace

const ProgramRegistration kRegistration{
    {"cfft1k", make_program<Cfft1kProgram>,
     "computes the 1024-point complex FFT of x[n] = n on the FFT unit; sends the "
     "cycle counter at its end and start, then the 1024 results"}};

}  // namespace kxlsim
