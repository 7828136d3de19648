// The memory section: the DSP's internal memory, tested from the host in
// thirteen passes, then the SDRAM test.
#ifndef ONBOARD_MEMORY_H
#define ONBOARD_MEMORY_H

#include <cstdint>

// The section: the internal memory test, then (with SDRAM fitted and
// selected) the SDRAM test.  Always 0.
int memoryTests(int32_t handle);

// One pass over `count` words from the DSP word address `start`, in blocks
// of at most 4096 words: the whole region is written with the pass's
// pattern, then each block is read back, overwritten with the complement
// and compared.  A failing block is listed (at most kMismatchLinesPerBlock
// words), counted as an error and waits for a key; ESC ends the pass.
// Always 0.
int runningZeroTest(int32_t count, int32_t handle, uint32_t start);
int runningOneTest(int32_t count, int32_t handle, uint32_t start);
int fillTest(int32_t count, int32_t handle, uint32_t start, uint32_t fill);
int randomTest(int32_t count, int32_t handle, uint32_t start);

// The differing words listed for one failing block: the first 16 in index
// order, which together with the error line and the prompt fit one console
// screen.
enum { kMismatchLinesPerBlock = 16 };

#endif
