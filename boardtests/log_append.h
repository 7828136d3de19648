// Lines that go to the logs only: the log form of a line the console shows
// over a progress line.
#ifndef BOARDTESTS_LOG_APPEND_H
#define BOARDTESTS_LOG_APPEND_H

enum class LogsToAppend { Screen, Both };

// Appends `text` to the screen log, and with Both then to the protocol log.
void appendToLogs(const char* text, LogsToAppend logs);

#endif
