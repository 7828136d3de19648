#include "run/globals.h"

int32_t boardNumber = 1;
int continuousMode = 0;
std::atomic<int32_t> boardHandle{0};
int32_t errorCount = 0;

uint32_t* txBuf = nullptr;
uint32_t* rxBuf = nullptr;
uint32_t* auxBuf = nullptr;

int32_t dspClockMhz = 0;
uint32_t sdramSize = 0;

char screenLogName[12] = "";
char protocolLogName[16] = "";
OpenLog* screenLog = nullptr;
OpenLog* protocolLog = nullptr;
