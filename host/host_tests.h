// The host interface tests: the paths between the PC and the DSP.
#ifndef HOST_HOST_TESTS_H
#define HOST_HOST_TESTS_H

#include <cstdint>

// Data exchange through the host port and the dual-port memory, ending with
// the exchange rate measurements.  A data error ends the process (exit
// code -1); otherwise the result of exchangeSpeedTests.
int hostExchangeTest(int32_t handle);

// The ten exchange rate measurements: 0, or -1 when a FIFO program does not
// load.  A message program that does not load ends the process.
int exchangeSpeedTests(int32_t handle);

// The two message rate measurements and the closing reset: 0.
int messageSpeedTests(int32_t handle);

// Interrupt signals from the PC to the DSP and back: 0.  A program that
// does not load ends the process.
int interruptTests(int32_t handle);

// The DMA stream from the DSP into the PC's cyclic buffer and its rate: 0,
// or -1 when the stream cannot be set up.
int hostStreamTest(int32_t handle);

#endif
