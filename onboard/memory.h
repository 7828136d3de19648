// The internal memory test: the DSP's internal memory, tested from the host
// in thirteen passes, internalMemoryTest (its row's function,
// access/board_test_functions.h).
#ifndef ONBOARD_MEMORY_H
#define ONBOARD_MEMORY_H

#include <cstdint>

#include "access/session.h"
#include "access/test_result.h"

// One pass over `count` words from the DSP word address `start`, in blocks
// of at most 4096 words: the whole region is written with the pass's
// pattern, then each block is read back, overwritten with the complement
// and compared.  A failing block is listed (at most kMismatchLinesPerBlock
// words) and waits for a key; ESC ends the pass.  The number of failing
// blocks.
int32_t runningZeroTest(int32_t count, const Session& session, uint32_t start);
int32_t runningOneTest(int32_t count, const Session& session, uint32_t start);
int32_t fillTest(int32_t count, const Session& session, uint32_t start, uint32_t fill);
int32_t randomTest(int32_t count, const Session& session, uint32_t start);

// The differing words listed for one failing block: the first 16 in index
// order, which together with the error line and the prompt fit one console
// screen.
enum { kMismatchLinesPerBlock = 16 };

#endif
