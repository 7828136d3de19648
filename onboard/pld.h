// The PLD interface test: pldtest.ldr gathers 1024 words through the PLD's
// data path; the host compares them with the PLD's fill patterns.
#ifndef ONBOARD_PLD_H
#define ONBOARD_PLD_H

#include <cstdint>

#include "access/session.h"
#include "access/test_result.h"

// Lists and counts every differing word; fatal when pldtest.ldr cannot be
// loaded.
TestResult pldInterfaceTest(const Session& session);

// Expected word n: in each block of 128 words, word k < 64 is 2^k - 1 (low
// 32 bits: ones filling up from bit 0) and word 64 + k its complement.
uint32_t expectedPldWord(uint32_t n);

#endif
