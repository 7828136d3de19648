// The host data exchange test: a word and a block through the host port,
// then the dual-port memory a hundred times over; then the rate
// measurements.
#include <cstring>
#include <string>
#include <vector>

#include "access/driver.h"
#include "host/host_tests.h"
#include "protocol/board_memory.h"
#include "run/globals.h"
#include "output/report.h"
#include "run/run.h"
#include "output/text.h"

namespace {

enum : uint32_t {
    kTestAddress = HOST_PORT_TEST_ADDRESS,   // DSP word address of the host port tests
    kPattern = 0x12345678,
    kComplement = 0xEDCBA987,
    kDpramTestWords = 128,         // DPRAM byte offsets 0x000 to 0x1FF
    kDpramPasses = 100,
    kUndecidedDpramWord = 8,       // read and listed, but not part of the decision
    kListedIndexLimit = 16         // a mismatch list stops after the first index above this
};

// The mismatch list: every word that differs, from index 0 up, until one
// above kListedIndexLimit has been listed.
void reportMismatches(const char* lineFormat, uint32_t words) {
    for (uint32_t i = 0; i < words; ++i) {
        if (rxBuf[i] == txBuf[i]) continue;
        reportAll(lineFormat, static_cast<int32_t>(i), txBuf[i], rxBuf[i]);
        if (i > kListedIndexLimit) break;
    }
}

void exchangeWords(int32_t handle) {
    reportAll("%s", "\n1. ОБМЕН СЛОВАМИ (HOST-port)"_w);
    kxl::reset(handle, 0);
    kxl::poke(handle, 0, kTestAddress, kPattern);
    kxl::poke(handle, 0, kTestAddress + 1, kComplement);
    const uint32_t value = kxl::peek(handle, 0, kTestAddress);
    if (value == kPattern) return;
    reportBlock({"\n### ОШИБКА интерфейса:"_w,
                 formatLine("\n### записано 0x12345678 != прочитано %08lX"_w, value)},
                2, 2);
    endProcess(-1);
}

void exchangeBlock(int32_t handle) {
    for (uint32_t i = 0; i < kTestBufferWords; ++i) txBuf[i] = i;
    reportAll("%s", "\n2. ОБМЕН МАССИВАМИ (HOST-port)"_w);
    kxl::writeRAM(handle, 0, kTestAddress, txBuf, kTestBufferBytes, 1);
    kxl::readRAM(handle, 0, kTestAddress, rxBuf, kTestBufferBytes, 1);
    if (std::memcmp(rxBuf, txBuf, kTestBufferBytes) == 0) return;
    reportAll("%s", "\n### ОШИБКА интерфейса:"_w);
    reportMismatches("\n%ld. # ОШИБКА:  %08lX != %08lX"_w, kTestBufferWords);
    endProcess(-1);
}

// Relies on txBuf still holding the index pattern.
void exchangeThroughDpram(int32_t handle) {
    reportAll("%s", "\n3. ОБМЕН ЧЕРЕЗ ДВУХПОРТОВУЮ ПАМЯТЬ."_w);
    for (uint32_t pass = 0; pass < kDpramPasses; ++pass) {
        for (uint32_t k = 0; k < kDpramTestWords; ++k) kxl::writeDPRAM(handle, 0, 4 * k, &txBuf[k], 4);
        for (uint32_t k = 0; k < kDpramTestWords; ++k) kxl::readDPRAM(handle, 0, 4 * k, &rxBuf[k], 4);
        bool differs = false;
        for (uint32_t k = 0; k < kDpramTestWords; ++k)
            differs = differs || (k != kUndecidedDpramWord && rxBuf[k] != txBuf[k]);
        if (!differs) continue;
        reportAll("%s", "\n### ОШИБКА интерфейса DPRAM:"_w);
        reportMismatches("\n%ld. #ОШИБКА:  %08lX - %08lX"_w, kDpramTestWords);
        endProcess(-1);
    }
}

}  // namespace

int hostExchangeTest(int32_t handle) {
    reportAll("%s", "\n-----     ТЕСТ ОБМЕНА ДАННЫМИ      -----"_w);
    exchangeWords(handle);
    exchangeBlock(handle);
    exchangeThroughDpram(handle);
    return exchangeSpeedTests(handle);
}
