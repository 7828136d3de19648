// The SDRAM test: sdramtst.ldr tests the SDRAM on the board; the host
// follows it through its three phases.  Its row's function,
// sdramTest(session) (access/board_test_functions.h), runs it with the
// program file the board's tests ship, sdramtst.ldr.
#ifndef ONBOARD_SDRAM_H
#define ONBOARD_SDRAM_H

#include <cstdint>

#include "access/session.h"
#include "access/test_result.h"

// Runs the program `fileName`, checks that it sees the session's SDRAM size, shows its progress and lists and
// counts the errors it reports; stops it when one phase reaches kSdramPhaseErrorLimit errors.  Every reported
// error counts, and another size counts one; a program that cannot be loaded fails the test without counting.
TestResult sdramTest(const Session& session, const char* fileName);

enum { kSdramPhaseErrorLimit = 16 };

#endif
