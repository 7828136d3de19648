// What several on-board tests do alike: take one word from their DSP
// program, and append a line to the logs only (the log form of a line that
// the console shows over a progress line).
#ifndef ONBOARD_DSP_IO_H
#define ONBOARD_DSP_IO_H

#include <cstdint>

// One 4-byte message from the program, waited for without limit.
uint32_t receiveWord(int32_t handle);

enum class LogsToAppend { Screen, Both };

// Appends `text` to the screen log, and with Both then to the protocol log.
void appendToLogs(const char* text, LogsToAppend logs);

#endif
