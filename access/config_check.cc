#include "access/config_check.h"

#include <string>
#include <vector>

#include "protocol/board_memory.h"
#include "protocol/csdram_words.h"
#include "access/driver.h"
#include "access/loader.h"
#include "run/globals.h"
#include "output/report.h"
#include "output/text.h"

namespace {

enum : uint32_t {
    kProbeOffset = DPRAM_PROBE_OFFSET, kProbeNextOffset = DPRAM_PROBE_NEXT_OFFSET,
    kProbePattern = 0x12345678, kProbeComplement = 0xEDCBA987,
    kDpramPcOffset = DPRAM_PC_OFFSET, kDpramWords = DPRAM_WORDS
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

// The clock period in ns by which the SDRAM's cycle count is read; a clock
// other than 250 or 300 MHz is taken for 300.
float clockPeriodNs() {
    if (dspClockMhz == 250) return 4.0f;
    if (dspClockMhz != 300) dspClockMhz = 300;
    return 3.33f;
}

}  // namespace

int boardConfigCheck(int32_t handle) {
    reportAll("%s", "\n----- ПРОВЕРКА КОНФИГУРАЦИИ ПЛАТЫ -----"_w);

    if (dualPortMemoryFound(handle)) {
        const std::vector<std::string> lines = {
            "\nОбнаружена двухпортовая память:"_w,
            formatLine("\n DSP адрес = 0x40000600, PC=BASE+0x%lX, размер %4ld слов (%6ld байт)"_w,
                       kDpramPcOffset, static_cast<int32_t>(kDpramWords),
                       static_cast<int32_t>(kDpramWords * 4)),
        };
        reportBlock(lines, 2, 2);
    }

    if (loadDspProgram("csdram.ldr", 0, 0) < 0) {
        reportAll("%s", "\n###ОШИБКА: Не могу загpузить пpогpамму 'сsdram'."_w);
        return -1;
    }
    kxl::signalGrab(boardHandle, 0, 0, 0, -1);
    kxl::signalIack(boardHandle, 0, 0);
    uint32_t report[CSDRAM_REPORT_WORDS] = {};
    uint32_t size = sizeof report;
    kxl::getMsg(boardHandle, 0, report, &size, -1);

    const uint32_t words = report[CSDRAM_SIZE_WORD];
    sdramSize = words;
    if (words < CSDRAM_MIN_WORDS) {
        sdramSize = 0;
        reportAll("%s", "\nДинамическая память не обнаpужена"_w);
    } else {
        const float period = clockPeriodNs();
        const float t = static_cast<float>(report[CSDRAM_CYCLES_WORD]) * period;
        const double speed = 8.0 / (t * 1e-9);
        const std::vector<std::string> lines = {
            "\nОбнаружена динамическая память :"_w,
            formatLine("\n %4ld/%4ld Kслов (%4ld Kбайт) | (32/64-бита)"_w,
                       static_cast<int32_t>(words >> 10), static_cast<int32_t>(words >> 11),
                       static_cast<int32_t>((words * 4u) >> 10)),
            formatLine("\n SDRCON = 0x%4lX"_w, report[CSDRAM_SDRCON_WORD]),
            formatLine("\n Быстродействие = %4f Mбайт/сек"_w, speed),
        };
        reportBlock(lines, 4, 2);
    }
    conPrintf("%s", "\n------------------------------------------------");
    return 0;
}
