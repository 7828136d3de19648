// The host interface tests: the paths between the PC and the DSP.  Their
// rows' functions (hostExchangeTest, hostStreamTest, interruptTests) are
// declared from their rows (access/board_test_functions.h); here are the
// parts the exchange test is made of.
#ifndef HOST_HOST_TESTS_H
#define HOST_HOST_TESTS_H

#include "access/session.h"
#include "access/test_result.h"

// The ten exchange rate measurements: failed (nothing counted) when a FIFO
// program does not load, which ends them; fatal when a message program
// does not load.
TestResult exchangeSpeedTests(const Session& session);

// The two message rate measurements and the closing reset; fatal when a
// message program does not load.
TestResult messageSpeedTests(const Session& session);

#endif
