// The open board and what the run has learnt of it: one session, opened by
// the run and handed to the identification, the configuration check and
// each test.
#ifndef ACCESS_SESSION_H
#define ACCESS_SESSION_H

#include <atomic>
#include <cstdint>

// The three test buffers of 0x4000 bytes (4096 32-bit words each).
enum { kTestBufferBytes = 0x4000, kTestBufferWords = kTestBufferBytes / 4 };

struct Session {
    // The open board, 0 until it is open; read by the Ctrl-C thread as
    // well, hence atomic.
    std::atomic<int32_t> handle{0};
    // The DSP clock in MHz: from the board's identification; with SDRAM
    // the configuration check takes it for 250 or 300 from then on.
    int32_t dspClockMhz = 0;
    uint32_t sdramSize = 0;  // SDRAM size in 32-bit words; 0 when there is none
    // The test buffers, kTestBufferWords words each, owned by the run.
    uint32_t* txBuf = nullptr;
    uint32_t* rxBuf = nullptr;
    uint32_t* auxBuf = nullptr;
};

#endif
