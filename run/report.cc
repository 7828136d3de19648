/*
 * Sends messages to the console and the two logs while holding the output gate, so one message's
 * parts stay together. The report functions open, append to and close a log for each message or
 * block. openLogsForAppend instead keeps both logs open and the gate held for a series of writeLog
 * calls, until closeLogs. Gate holds nest here, as when reportBlock calls conPrintf.
 */
#include "run/report.h"

#include <cstdarg>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "run/globals.h"
#include "run/run.h"
#include "run/text.h"

namespace {

enum { kConsoleArea = 256 };

int consoleText(const char* format, va_list args) {
    char text[kConsoleArea];
    int length = std::vsnprintf(text, sizeof text, format, args);
    if (length < 0) return 0;
    // vsnprintf returns the length the whole text would need: a 300-byte message is cut to 255 on
    // the console, while the logs get it in full.
    if (length >= kConsoleArea) length = kConsoleArea - 1;
    consoleWriteBegins();
    consoleWrite(text, static_cast<std::size_t>(length));
    consoleWriteEnds();
    return length;
}

// Appends one message to a log; a log that cannot be opened misses this
// message and is tried again with the next one.
void appendLog(const char* name, const char* format, va_list args) {
    FILE* log = std::fopen(name, "a+");
    if (log == nullptr) return;
    std::vfprintf(log, format, args);
    std::fclose(log);
}

void appendLines(const char* name, const std::vector<std::string>& lines, std::size_t count) {
    // Leaves before fopen, since mode a+ would create a missing log even with nothing to write.
    if (count == 0) return;
    FILE* log = std::fopen(name, "a+");
    if (log == nullptr) return;
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) std::fputs(lines[i].c_str(), log);
    std::fclose(log);
}

// One message to the console, the screen log and, if asked, the protocol log.
void report(bool toProtocol, const char* format, va_list args) {
    const GateHold gate;
    // Formatting uses up a va_list, so each output but the last gets its own copy.
    va_list copy;
    va_copy(copy, args);
    consoleText(format, copy);
    va_end(copy);
    va_copy(copy, args);
    appendLog(screenLogName, format, copy);
    va_end(copy);
    if (toProtocol) appendLog(protocolLogName, format, args);
}

}  // namespace

int conPrintf(const char* format, ...) {
    const GateHold gate;
    va_list args;
    va_start(args, format);
    const int length = consoleText(format, args);
    va_end(args);
    return length;
}

void reportAll(const char* format, ...) {
    va_list args;
    va_start(args, format);
    report(true, format, args);
    va_end(args);
}

void reportScreen(const char* format, ...) {
    va_list args;
    va_start(args, format);
    report(false, format, args);
    va_end(args);
}

// Formats twice, first only to measure, so the line has no length limit; a format error gives an
// empty string.
std::string formatLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
    va_end(args);
    return line;
}

// The console shows every line, but each log gets only the first screenLines or protocolLines of
// them; a count beyond the block is harmless.
void reportBlock(const std::vector<std::string>& lines, std::size_t screenLines,
                 std::size_t protocolLines) {
    const GateHold gate;
    for (const std::string& line : lines) conPrintf("%s", line.c_str());
    appendLines(screenLogName, lines, screenLines);
    appendLines(protocolLogName, lines, protocolLines);
}

// Takes the gate and keeps it on return, so each call needs a closeLogs to release it, even when a
// log failed to open.
void openLogsForAppend() {
    enterGate();
    screenLog = std::fopen(screenLogName, "a+");
    protocolLog = std::fopen(protocolLogName, "a+");
}

void writeLog(FILE* log, const std::string& text) {
    const GateHold gate;
    if (log != nullptr) std::fputs(text.c_str(), log);
}

void closeLogs() {
    if (screenLog != nullptr) std::fclose(screenLog);
    if (protocolLog != nullptr) std::fclose(protocolLog);
    screenLog = nullptr;
    protocolLog = nullptr;
    leaveGate();
}

int readOperatorKey() {
    const int key = readKey();
    if (key < 0) abortRun();
    return key;
}

void waitAnyKey() {
    conPrintf("%s", "\nНажмите любую клавишу"_w);
    readOperatorKey();
    // Returns to the start of the line and blanks the prompt with 47 spaces.
    conPrintf("\r%47s", "");
}
