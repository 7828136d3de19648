#include "access/config_check.h"

#include <string>
#include <vector>

#include "access/driver.h"
#include "access/loader.h"
#include "access/session.h"
#include "messages/messages.h"
#include "output/report.h"
#include "protocol/board_memory.h"
#include "protocol/csdram_words.h"

namespace {

enum : uint32_t {
    kProbeOffset = DPRAM_PROBE_OFFSET,
    kProbeNextOffset = DPRAM_PROBE_NEXT_OFFSET,
    kProbePattern = 0x12345678,
    kProbeComplement = 0xEDCBA987,
    kDpramPcOffset = DPRAM_PC_OFFSET,
    kDpramWords = DPRAM_WORDS
};

bool dualPortMemoryFound(int32_t handle) {
    const uint32_t pattern = kProbePattern;
    const uint32_t complement = kProbeComplement;
    uint32_t readBack = 0;
    kxl::writeDPRAM(handle, 0, kProbeOffset, &pattern, 4);
    kxl::writeDPRAM(handle, 0, kProbeNextOffset, &complement, 4);
    kxl::readDPRAM(handle, 0, kProbeOffset, &readBack, 4);
    return readBack == kProbePattern;
}

// The clock the SDRAM's cycle count is read by: a clock other than 250 or
// 300 MHz is taken for 300.
int32_t sdramTimingClockMhz(int32_t dspClockMhz) {
    return dspClockMhz == 250 ? 250 : 300;
}

// The clock period in ns of a clock of 250 or 300 MHz.
float clockPeriodNs(int32_t clockMhz) {
    return clockMhz == 250 ? 4.0f : 3.33f;
}

}  // namespace

int boardConfigCheck(Session& session) {
    const int32_t handle = session.handle;
    reportAll("%s", msg::kConfigCheckTitle);

    if (dualPortMemoryFound(handle)) {
        reportBlock({
            lineToAll(msg::kDpramFound),
            lineToAll(formatLine(msg::kDpramLayoutFormat, kDpramPcOffset, static_cast<int32_t>(kDpramWords),
                                 static_cast<int32_t>(kDpramWords * 4))),
        });
    }

    if (loadDspProgram(handle, "csdram.ldr", 0, 0) < 0) {
        reportAll("%s", msg::kCsdramLoadError);
        return -1;
    }
    kxl::signalGrab(handle, 0, 0, 0, -1);
    kxl::signalIack(handle, 0, 0);
    uint32_t report[CSDRAM_REPORT_WORDS] = {};
    uint32_t size = sizeof report;
    kxl::getMsg(handle, 0, report, &size, -1);

    const uint32_t words = report[CSDRAM_SIZE_WORD];
    if (words < CSDRAM_MIN_WORDS) {
        session.sdramSize = 0;
        reportAll("%s", msg::kSdramNotFound);
    } else {
        session.sdramSize = words;
        // From here on the run takes the clock for the one the SDRAM's
        // speed was read by.
        session.dspClockMhz = sdramTimingClockMhz(session.dspClockMhz);
        const float period = clockPeriodNs(session.dspClockMhz);
        const float t = static_cast<float>(report[CSDRAM_CYCLES_WORD]) * period;
        const double speed = 8.0 / (t * 1e-9);
        // The size to all three channels, the controller's values to the
        // console and the screen log.
        reportBlock({
            lineToAll(msg::kSdramFound),
            lineToAll(formatLine(msg::kSdramSizeFormat, static_cast<int32_t>(words >> 10),
                                 static_cast<int32_t>(words >> 11),
                                 static_cast<int32_t>((words * 4u) >> 10))),
            lineToScreen(formatLine(msg::kSdramControlFormat, report[CSDRAM_SDRCON_WORD])),
            lineToScreen(formatLine(msg::kSdramSpeedFormat, speed)),
        });
    }
    conPrintf("%s", msg::kConfigCheckDashes);
    return 0;
}
