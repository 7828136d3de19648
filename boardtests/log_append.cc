/*
 * Opens the logs, appends one text to one or both, closes them.
 */
#include "boardtests/log_append.h"

#include "run/globals.h"
#include "run/report.h"

void appendToLogs(const char* text, LogsToAppend logs) {
    openLogsForAppend();
    writeLog(screenLog, text);
    if (logs == LogsToAppend::Both) writeLog(protocolLog, text);
    closeLogs();
}
