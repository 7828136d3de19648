/*
 * Holds board state in namespace-scope variables that start zero or null.
 */
#include "access/session.h"

std::atomic<int32_t> boardHandle{0};

int32_t dspClockMhz = 0;
uint32_t sdramSize = 0;

uint32_t* txBuf = nullptr;
uint32_t* rxBuf = nullptr;
uint32_t* auxBuf = nullptr;
