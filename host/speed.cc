// The exchange rate measurements: each moves a fixed amount with one kind
// of driver call, timed with the millisecond wall clock.
#include "access/driver.h"
#include "access/loader.h"
#include "access/session.h"
#include "host/host_tests.h"
#include "messages/messages.h"
#include "output/report.h"
#include "platform/clock.h"
#include "protocol/board_memory.h"
#include "protocol/host_words.h"

namespace {

enum : int32_t {
    kHostPortCalls = 256,
    kHostPortMarks = 16,  // 4 MB in calls of 0x4000 bytes
    kSmallCalls = 16384,
    kSmallMarks = 1024,  // 16 MB in calls of 0x400 bytes
    kMessageCalls = HOST_MESSAGE_COUNT,
    kMessageMarks = 8,  // 1 MB in messages of 0x4000 bytes
    kBlockBytes = 0x4000,
    kSmallBytes = 0x400,
    kTestAddress = HOST_PORT_TEST_ADDRESS,
    kDpramOffset = 0x100,
    kPauseMs = 10
};
// Megabytes moved, times 1000: the rate in MB/s over the elapsed ms.
constexpr double kHostPortMbMs = 4000.0;
constexpr double kSmallMbMs = 16000.0;
constexpr double kMessageMbMs = 1000.0;

const char* const kRateLine = msg::kRateFormat;

// Times `calls` calls of `transfer`, a progress mark after every call whose
// index is a multiple of `markPeriod`; the loop holds nothing else.  Then
// reports the rate with `resultFormat` and pauses if asked.
template <class Transfer>
void measure(int32_t calls, int32_t markPeriod, double mbMs, const char* resultFormat, bool pause,
             Transfer transfer) {
    const uint32_t t0 = millisecondClock();
    for (int32_t i = 0; i < calls; ++i) {
        transfer();
        if (i % markPeriod == 0) conPrintf("-");
    }
    const uint32_t t1 = millisecondClock();
    const int32_t elapsed = static_cast<int32_t>(t1 - t0);
    reportAll(resultFormat, mbMs / elapsed);
    if (pause) sleepMilliseconds(kPauseMs);
}

// A FIFO measurement: heading, its program, then the calls at once.  -1
// when the program does not load.
template <class Transfer>
int measureFifo(int32_t handle, const char* heading, const char* program, const char* loadError,
                Transfer transfer) {
    reportAll("%s", heading);
    if (loadDspProgram(handle, program, 0, 0) < 0) {
        reportAll("%s", loadError);
        return -1;
    }
    measure(kSmallCalls, kSmallMarks, kSmallMbMs, kRateLine, false, transfer);
    return 0;
}

// A message measurement: its program first, the heading once it runs.
// False when the program does not load.
template <class Transfer>
bool measureMessages(int32_t handle, const char* program, const char* loadError, const char* heading,
                     const char* resultFormat, Transfer transfer) {
    if (loadDspProgram(handle, program, -1, 0) < 0) {
        reportAll("%s", loadError);
        return false;
    }
    reportAll("%s", heading);
    measure(kMessageCalls, kMessageMarks, kMessageMbMs, resultFormat, true, transfer);
    return true;
}

}  // namespace

TestResult exchangeSpeedTests(const Session& session) {
    const int32_t h = session.handle;
    uint32_t* const txBuf = session.txBuf;
    reportBlock({lineToAll(msg::kSpeedTestsTitle), lineToAll(msg::kHostPortWriteHeading)});
    measure(kHostPortCalls, kHostPortMarks, kHostPortMbMs, kRateLine, true,
            [h, txBuf] { kxl::writeRAM(h, 0, kTestAddress, txBuf, kBlockBytes, 1); });
    reportAll("%s", msg::kHostPortReadHeading);
    measure(kHostPortCalls, kHostPortMarks, kHostPortMbMs, kRateLine, true,
            [h, txBuf] { kxl::readRAM(h, 0, kTestAddress, txBuf, kBlockBytes, 1); });
    reportAll("%s", msg::kDpramWriteHeading);
    measure(kSmallCalls, kSmallMarks, kSmallMbMs, kRateLine, true,
            [h, txBuf] { kxl::writeDPRAM(h, 0, kDpramOffset, txBuf, kSmallBytes); });
    reportAll("%s", msg::kDpramReadHeading);
    measure(kSmallCalls, kSmallMarks, kSmallMbMs, kRateLine, true,
            [h, txBuf] { kxl::readDPRAM(h, 0, kDpramOffset, txBuf, kSmallBytes); });

    const auto readFifo = [h, txBuf] { kxl::readFIFO(h, 0, HOST_FIFO_NUMBER, txBuf, kSmallBytes, -1); };
    const auto writeFifo = [h, txBuf] { kxl::writeFIFO(h, 0, HOST_FIFO_NUMBER, txBuf, kSmallBytes, -1); };
    if (measureFifo(h, msg::kBusFifoReadHeading, "rfifo.ldr", msg::kRfifoLoadError, readFifo) < 0 ||
        measureFifo(h, msg::kBusFifoWriteHeading, "wfifo.ldr", msg::kWfifoLoadError, writeFifo) < 0 ||
        measureFifo(h, msg::kLinkFifoReadHeading, "rfifol.ldr", msg::kRfifolLoadError, readFifo) < 0 ||
        measureFifo(h, msg::kLinkFifoWriteHeading, "wfifol.ldr", msg::kWfifolLoadError, writeFifo) < 0)
        return TestResult::failed(0);

    return messageSpeedTests(session);
}

TestResult messageSpeedTests(const Session& session) {
    const int32_t h = session.handle;
    uint32_t* const txBuf = session.txBuf;
    uint32_t* const rxBuf = session.rxBuf;
    uint32_t size = 0;
    const bool loaded = measureMessages(h, "drvread.ldr", msg::kDrvreadLoadError, msg::kPutMsgHeading,
                                        kRateLine, [h, txBuf, &size] {
                                            size = kBlockBytes;
                                            kxl::putMsg(h, 0, txBuf, &size, -1);
                                        });
    if (!loaded) return TestResult::fatal();
    if (!measureMessages(h, "drvwrite.ldr", msg::kDrvwriteLoadError, msg::kGetMsgHeading,
                         msg::kLastRateFormat, [h, rxBuf, &size] {
                             size = kBlockBytes;
                             kxl::getMsg(h, 0, rxBuf, &size, -1);
                         }))
        return TestResult::fatal();
    kxl::reset(h, 0);
    return TestResult::passed();
}
