// The FFT functional test: cfft1k.ldr computes a 1024-point complex FFT; the
// host checks sixteen of its results and its cycle count.  The test itself,
// fftTest, is its row's function (access/board_test_functions.h).
#ifndef ONBOARD_FFT_H
#define ONBOARD_FFT_H

#include <cstdint>

// The most cycles the transform may take.  The error message names 11737.
enum : uint32_t { kFftCycleLimit = 11740 };

// The check of the result message (2048 single-precision numbers as the
// program sent them): sixteen values against their reference bounds.  A
// value that is no number (NaN) fails.
bool fftResultCorrect(const uint32_t* result);

#endif
