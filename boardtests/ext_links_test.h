// The external link ports test: the three pairs of link ports, each joined
// by a cable the operator fits and tested by a program for the pair.
#ifndef BOARDTESTS_EXT_LINKS_TEST_H
#define BOARDTESTS_EXT_LINKS_TEST_H

#include <cstdint>

// Every error is listed and counted; always 0.
int extLinksTest(int32_t handle);

#endif
