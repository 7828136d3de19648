// The host data exchange test: a word and a block through the host port,
// then the dual-port memory a hundred times over; then the rate
// measurements.
#include <cstring>
#include <string>
#include <vector>

#include "access/board_test_functions.h"
#include "access/driver.h"
#include "access/session.h"
#include "host/host_tests.h"
#include "messages/messages.h"
#include "output/report.h"
#include "protocol/board_memory.h"

namespace {

enum : uint32_t {
    kTestAddress = HOST_PORT_TEST_ADDRESS,  // DSP word address of the host port tests
    kPattern = 0x12345678,
    kComplement = 0xEDCBA987,
    kDpramTestWords = 128,  // DPRAM byte offsets 0x000 to 0x1FF
    kDpramPasses = 100,
    kUndecidedDpramWord = 8,  // read and listed, but not part of the decision
    kListedIndexLimit = 16    // a mismatch list stops after the first index above this
};

// The mismatch list: every word that differs, from index 0 up, until one
// above kListedIndexLimit has been listed.
void reportMismatches(const Session& session, const char* lineFormat, uint32_t words) {
    const uint32_t* txBuf = session.txBuf;
    const uint32_t* rxBuf = session.rxBuf;
    for (uint32_t i = 0; i < words; ++i) {
        if (rxBuf[i] == txBuf[i]) continue;
        reportAll(lineFormat, static_cast<int32_t>(i), txBuf[i], rxBuf[i]);
        if (i > kListedIndexLimit) break;
    }
}

// False after a data error, which it reports.
bool exchangeWords(int32_t handle) {
    reportAll("%s", msg::kHostWordsTitle);
    kxl::reset(handle, 0);
    kxl::poke(handle, 0, kTestAddress, kPattern);
    kxl::poke(handle, 0, kTestAddress + 1, kComplement);
    const uint32_t value = kxl::peek(handle, 0, kTestAddress);
    if (value == kPattern) return true;
    reportBlock(
        {lineToAll(msg::kHostPortErrorTitle), lineToAll(formatLine(msg::kHostWordMismatchFormat, value))});
    return false;
}

bool exchangeBlock(const Session& session) {
    const int32_t handle = session.handle;
    uint32_t* txBuf = session.txBuf;
    uint32_t* rxBuf = session.rxBuf;
    for (uint32_t i = 0; i < kTestBufferWords; ++i) txBuf[i] = i;
    reportAll("%s", msg::kHostBlockTitle);
    kxl::writeRAM(handle, 0, kTestAddress, txBuf, kTestBufferBytes, 1);
    kxl::readRAM(handle, 0, kTestAddress, rxBuf, kTestBufferBytes, 1);
    if (std::memcmp(rxBuf, txBuf, kTestBufferBytes) == 0) return true;
    reportAll("%s", msg::kHostPortErrorTitle);
    reportMismatches(session, msg::kHostBlockMismatchFormat, kTestBufferWords);
    return false;
}

// Relies on txBuf still holding the index pattern.
bool exchangeThroughDpram(const Session& session) {
    const int32_t handle = session.handle;
    uint32_t* txBuf = session.txBuf;
    uint32_t* rxBuf = session.rxBuf;
    reportAll("%s", msg::kDpramExchangeTitle);
    for (uint32_t pass = 0; pass < kDpramPasses; ++pass) {
        for (uint32_t k = 0; k < kDpramTestWords; ++k) kxl::writeDPRAM(handle, 0, 4 * k, &txBuf[k], 4);
        for (uint32_t k = 0; k < kDpramTestWords; ++k) kxl::readDPRAM(handle, 0, 4 * k, &rxBuf[k], 4);
        bool differs = false;
        for (uint32_t k = 0; k < kDpramTestWords; ++k)
            differs = differs || (k != kUndecidedDpramWord && rxBuf[k] != txBuf[k]);
        if (!differs) continue;
        reportAll("%s", msg::kDpramErrorTitle);
        reportMismatches(session, msg::kDpramMismatchFormat, kDpramTestWords);
        return false;
    }
    return true;
}

}  // namespace

// Data exchange through the host port and the dual-port memory, ending with
// the exchange rate measurements.  A data error is fatal.
TestResult hostExchangeTest(const Session& session) {
    reportAll("%s", msg::kHostExchangeTitle);
    if (!exchangeWords(session.handle) || !exchangeBlock(session) || !exchangeThroughDpram(session))
        return TestResult::fatal();
    return exchangeSpeedTests(session);
}
