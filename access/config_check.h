// The board's configuration: dual-port memory and SDRAM.
#ifndef ACCESS_CONFIG_CHECK_H
#define ACCESS_CONFIG_CHECK_H

#include <cstdint>

// Probes the dual-port memory, runs csdram.ldr to find the SDRAM, reports
// both and sets sdramSize (and, with SDRAM, dspClockMhz to 250 or 300).
// 0 after the check; -1 when csdram.ldr cannot be loaded.
int boardConfigCheck(int32_t handle);

#endif
