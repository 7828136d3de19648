// The PLD interface test: pldtest.ldr gathers 1024 words through the PLD's
// data path; the host compares them with the PLD's fill patterns.  The
// test itself, pldInterfaceTest, is its row's function
// (access/board_test_functions.h).
#ifndef ONBOARD_PLD_H
#define ONBOARD_PLD_H

#include <cstdint>

// Expected word n: in each block of 128 words, word k < 64 is 2^k - 1 (low
// 32 bits: ones filling up from bit 0) and word 64 + k its complement.
uint32_t expectedPldWord(uint32_t n);

#endif
