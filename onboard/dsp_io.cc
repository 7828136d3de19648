#include "onboard/dsp_io.h"

#include "access/driver.h"
#include "access/session.h"
#include "output/report.h"

uint32_t receiveWord(int32_t handle) {
    uint32_t word = 0;
    uint32_t size = sizeof word;
    kxl::getMsg(handle, 0, &word, &size, -1);
    return word;
}

void appendToLogs(const char* text, LogsToAppend logs) {
    openLogsForAppend();
    writeLog(screenLog, text);
    if (logs == LogsToAppend::Both) writeLog(protocolLog, text);
    closeLogs();
}
