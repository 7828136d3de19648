// The run's shared state.
#ifndef RUN_GLOBALS_H
#define RUN_GLOBALS_H

#include <atomic>
#include <cstdint>
#include <cstdio>

extern int32_t boardNumber;      // -B<n>; 1 by default
extern int continuousMode;       // -C
// The open board; read by the Ctrl-C thread as well, hence atomic.
extern std::atomic<int32_t> boardHandle;
extern int32_t errorCount;       // errors found; only ever increased by 1

// The three test buffers of 0x4000 bytes (4096 32-bit words each).
enum { kTestBufferBytes = 0x4000, kTestBufferWords = kTestBufferBytes / 4 };
extern uint32_t* txBuf;
extern uint32_t* rxBuf;
extern uint32_t* auxBuf;

extern int32_t dspClockMhz;      // DSP clock in MHz, from the board's identification
extern uint32_t sdramSize;       // SDRAM size in 32-bit words; 0 when there is none

extern char screenLogName[12];
extern char protocolLogName[16];
struct OpenLog;
extern OpenLog* screenLog;       // open only while a block of lines is appended
extern OpenLog* protocolLog;

#endif
