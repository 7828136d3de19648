// The FFT functional test: cfft1k.ldr computes a 1024-point complex FFT; the
// host checks sixteen of its results and its cycle count.
#ifndef ONBOARD_FFT_H
#define ONBOARD_FFT_H

#include <cstdint>

#include "access/session.h"
#include "access/test_result.h"

// A wrong result and a cycle count over the limit count one error each
// (the count is not checked after a wrong result); a program that cannot be
// loaded fails the test without counting.
TestResult fftTest(const Session& session);

// The most cycles the transform may take.  The error message names 11737.
enum : uint32_t { kFftCycleLimit = 11740 };

// The check of the result message (2048 single-precision numbers as the
// program sent them): sixteen values against their reference bounds.  A
// value that is no number (NaN) fails.
bool fftResultCorrect(const uint32_t* result);

#endif
