// The DSP's FFT unit: the compute block's radix-2 butterfly in single
// precision, with its timing and the faults the board description gives
// ([fft]): a unit slower than the nominal 2 cycles per butterfly, and
// result bits stuck at 0 or 1.
#ifndef KXLSIM_FFT_UNIT_H
#define KXLSIM_FFT_UNIT_H

#include <complex>
#include <cstdint>

namespace kxlsim {

class FftUnit {
public:
    static constexpr double kNominalButterflyCycles = 2.0;

    FftUnit() = default;
    FftUnit(double butterfly_cycles, std::uint32_t stuck_low_bits, std::uint32_t stuck_high_bits);

    // top + twiddle * bottom and top - twiddle * bottom, each part rounded to
    // single precision; returns the cycles the butterfly took.
    double butterfly(std::complex<float>& top, std::complex<float>& bottom,
                     std::complex<float> twiddle) const;

private:
    float result(float value) const;

    double butterfly_cycles_ = kNominalButterflyCycles;
    std::uint32_t stuck_low_ = 0;
    std::uint32_t stuck_high_ = 0;
};

}  // namespace kxlsim

#endif  // KXLSIM_FFT_UNIT_H
