// The interrupt tests: 256 signals from the PC to the DSP, each answered,
// then 256 signals from the DSP to the PC, with the IRQ line that carried
// them.
#include <cstring>
#include <string>

#include "access/board_test_functions.h"
#include "access/driver.h"
#include "access/loader.h"
#include "messages/messages.h"
#include "output/report.h"
#include "protocol/host_words.h"
#include "protocol/info_record.h"

namespace {

enum : uint32_t { kInfoRecordBytes = INFO_RECORD_BYTES, kInfoIrqOffset = INFO_IRQ };

const char* const kClosingDashes = msg::kInterruptsDashes;

// False when the program does not load, which it reports.
bool load(int32_t handle, const char* program, const char* loadError) {
    if (loadDspProgram(handle, program, -1, 0) >= 0) return true;
    reportAll("%s", loadError);
    return false;
}

// The result line over the pass counter: on the console it overwrites the
// counter ("\r..."), the logs get it as a line of its own ("\n...").
void reportOverCounter(const std::string& line) {
    reportBlock({{"\r" + line, "\n" + line, Logs::Both}});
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

// Interrupt signals from the PC to the DSP and back; fatal when a program
// does not load.
TestResult interruptTests(const Session& session) {
    const int32_t handle = session.handle;
    reportAll("%s", msg::kPcToDspInterruptsTitle);
    if (!load(handle, "pcdspint.ldr", msg::kPcdspintLoadError)) return TestResult::fatal();
    conPrintf("\n");
    for (int32_t pass = 0; pass < HOST_INTERRUPT_PASSES; ++pass) {
        kxl::signalSend(handle, 0, 0);
        kxl::signalGrab(handle, 0, 0, 0, -1);
        kxl::signalIack(handle, 0, 0);
        conPrintf("\r%d", pass);
    }
    reportOverCounter(msg::kPcToDspInterruptsResult);
    reportAll("%s", kClosingDashes);

    reportAll("%s", msg::kDspToPcInterruptsTitle);
    if (!load(handle, "dsppcint.ldr", msg::kDsppcintLoadError)) return TestResult::fatal();
    conPrintf("\n");
    for (int32_t pass = 0; pass < HOST_INTERRUPT_PASSES; ++pass) {
        kxl::signalGrab(handle, 0, 0, 0, -1);
        kxl::signalIack(handle, 0, 0);
        conPrintf("\r%d", pass);
    }
    reportOverCounter(formatLine(msg::kDspToPcInterruptsResultFormat, interruptNumber(handle)));
    reportAll("%s", kClosingDashes);
    return TestResult::passed();
}
