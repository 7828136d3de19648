// The interrupt tests: 256 signals from the PC to the DSP, each answered,
// then 256 signals from the DSP to the PC, with the IRQ line that carried
// them.
#include <cstring>
#include <string>

#include "protocol/host_words.h"
#include "protocol/info_record.h"
#include "access/driver.h"
#include "access/loader.h"
#include "host/host_tests.h"
#include "run/globals.h"
#include "output/report.h"
#include "run/run.h"
#include "output/text.h"

namespace {

enum : uint32_t { kInfoRecordBytes = INFO_RECORD_BYTES, kInfoIrqOffset = INFO_IRQ };

const char* const kClosingDashes =
    "\n-------------------------------------------------------------------------------";

void loadOrEnd(const char* program, const char* loadError) {
    if (loadDspProgram(program, -1, 0) >= 0) return;
    reportAll("%s", loadError);
    endProcess(-1);
}

// The result line over the pass counter: on the console it overwrites the
// counter ("\r..."), the logs get it as a line of its own ("\n...").
void reportOverCounter(const std::string& line) {
    openLogsForAppend();
    conPrintf("\r%s", line.c_str());
    writeLog(screenLog, "\n" + line);
    writeLog(protocolLog, "\n" + line);
    closeLogs();
}

int32_t interruptNumber(int32_t handle) {
    uint8_t record[kInfoRecordBytes] = {};
    const uint32_t size = kInfoRecordBytes;
    std::memcpy(record, &size, sizeof size);
    kxl::getInfo(handle, record);
    int32_t irq;
    std::memcpy(&irq, record + kInfoIrqOffset, sizeof irq);
    return irq;
}

}  // namespace

int interruptTests(int32_t handle) {
    reportAll("%s", "\n----- ТЕСТ ПРЕРЫВАНИЙ ОТ PC К DSP -----"_w);
    loadOrEnd("pcdspint.ldr", "### ОШИБКА: Не могу загрузить 'pcdspint.ldr' на плату.\n"_w);
    conPrintf("\n");
    for (int32_t pass = 0; pass < HOST_INTERRUPT_PASSES; ++pass) {
        kxl::signalSend(handle, 0, 0);
        kxl::signalGrab(handle, 0, 0, 0, -1);
        kxl::signalIack(handle, 0, 0);
        conPrintf("\r%d", pass);
    }
    reportOverCounter("Получено из PC в DSP 256 сигналов прерывания от MSG0."_w);
    reportAll("%s", kClosingDashes);

    reportAll("%s", "\n----- ТЕСТ ПРЕРЫВАНИЙ ОТ DSP К PC -----"_w);
    loadOrEnd("dsppcint.ldr", "### ОШИБКА: Не могу загрузить 'dsppcint.ldr' на плату.\n"_w);
    conPrintf("\n");
    for (int32_t pass = 0; pass < HOST_INTERRUPT_PASSES; ++pass) {
        kxl::signalGrab(handle, 0, 0, 0, -1);
        kxl::signalIack(handle, 0, 0);
        conPrintf("\r%d", pass);
    }
    reportOverCounter(formatLine("Получено из DSP в PC 256 сигналов прерывания (IRQ%d)."_w,
                                 interruptNumber(handle)));
    reportAll("%s", kClosingDashes);
    return 0;
}
