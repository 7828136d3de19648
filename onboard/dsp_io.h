// What several on-board tests do alike: take one word from their DSP
// program.
#ifndef ONBOARD_DSP_IO_H
#define ONBOARD_DSP_IO_H

#include <cstdint>

// One 4-byte message from the program, waited for without limit.
uint32_t receiveWord(int32_t handle);

#endif
