// The host interface tests: the paths between the PC and the DSP.
#ifndef HOST_HOST_TESTS_H
#define HOST_HOST_TESTS_H

#include "access/session.h"
#include "access/test_result.h"

// Data exchange through the host port and the dual-port memory, ending with
// the exchange rate measurements.  A data error is fatal.
TestResult hostExchangeTest(const Session& session);

// The ten exchange rate measurements: failed (nothing counted) when a FIFO
// program does not load, which ends them; fatal when a message program
// does not load.
TestResult exchangeSpeedTests(const Session& session);

// The two message rate measurements and the closing reset; fatal when a
// message program does not load.
TestResult messageSpeedTests(const Session& session);

// Interrupt signals from the PC to the DSP and back; fatal when a program
// does not load.
TestResult interruptTests(const Session& session);

// The DMA stream from the DSP into the PC's cyclic buffer and its rate;
// failed (nothing counted) when the stream cannot be set up.
TestResult hostStreamTest(const Session& session);

#endif
