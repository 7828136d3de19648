// The open board and what the run has learnt of it, shared by the
// identification, the configuration check and the tests.
#ifndef ACCESS_SESSION_H
#define ACCESS_SESSION_H

#include <atomic>
#include <cstdint>

// The open board; read by the Ctrl-C thread as well, hence atomic.
extern std::atomic<int32_t> boardHandle;

extern int32_t dspClockMhz;  // DSP clock in MHz, from the board's identification
extern uint32_t sdramSize;   // SDRAM size in 32-bit words; 0 when there is none

// The three test buffers of 0x4000 bytes (4096 32-bit words each).
enum { kTestBufferBytes = 0x4000, kTestBufferWords = kTestBufferBytes / 4 };
extern uint32_t* txBuf;
extern uint32_t* rxBuf;
extern uint32_t* auxBuf;

#endif
