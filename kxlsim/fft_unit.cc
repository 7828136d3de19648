/*
 * Computes one butterfly on values the caller holds, passing each of the four output parts through
 * the stuck-bit masks. The unit keeps no state between calls, and the caller charges the returned
 * cycles.
 */
#include "kxlsim/fft_unit.h"

#include <bit>

namespace kxlsim {

FftUnit::FftUnit(double butterfly_cycles, std::uint32_t stuck_low_bits, std::uint32_t stuck_high_bits)
    : butterfly_cycles_(butterfly_cycles), stuck_low_(stuck_low_bits), stuck_high_(stuck_high_bits) {}

float FftUnit::result(float value) const {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    // Setting comes after clearing, so a bit in both masks ends up 1.
    return std::bit_cast<float>((bits & ~stuck_low_) | stuck_high_);
}

double FftUnit::butterfly(std::complex<float>& top, std::complex<float>& bottom,
                          std::complex<float> twiddle) const {
    // Written out so that every product and sum is one single-precision
    // operation, as the compute block does it.
    const float product_re = twiddle.real() * bottom.real() - twiddle.imag() * bottom.imag();
    const float product_im = twiddle.real() * bottom.imag() + twiddle.imag() * bottom.real();
    const std::complex<float> sum(result(top.real() + product_re), result(top.imag() + product_im));
    // Both results are formed before top is overwritten, because each needs its old value.
    const std::complex<float> difference(result(top.real() - product_re), result(top.imag() - product_im));
    top = sum;
    bottom = difference;
    return butterfly_cycles_;
}

}  // namespace kxlsim
