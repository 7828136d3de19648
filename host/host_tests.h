// The host interface tests: the paths between the PC and the DSP.
#ifndef HOST_HOST_TESTS_H
#define HOST_HOST_TESTS_H

#include <cstdint>

#include "access/test_result.h"

// Data exchange through the host port and the dual-port memory, ending with
// the exchange rate measurements.  A data error is fatal.
TestResult hostExchangeTest(int32_t handle);

// The ten exchange rate measurements: failed (nothing counted) when a FIFO
// program does not load, which ends them; fatal when a message program
// does not load.
TestResult exchangeSpeedTests(int32_t handle);

// The two message rate measurements and the closing reset; fatal when a
// message program does not load.
TestResult messageSpeedTests(int32_t handle);

// Interrupt signals from the PC to the DSP and back; fatal when a program
// does not load.
TestResult interruptTests(int32_t handle);

// The DMA stream from the DSP into the PC's cyclic buffer and its rate;
// failed (nothing counted) when the stream cannot be set up.
TestResult hostStreamTest(int32_t handle);

#endif
