// The external link ports test: the three pairs of link ports, each joined
// by a cable the operator fits and tested by a program for the pair.
#ifndef ONBOARD_EXT_LINKS_H
#define ONBOARD_EXT_LINKS_H

#include <cstdint>

#include "access/session.h"
#include "access/test_result.h"

// Every error is listed and counted.
TestResult extLinksTest(const Session& session);

#endif
