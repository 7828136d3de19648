#include "output/report.h"

#include <cstdarg>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "run/globals.h"
#include "output/log_append.h"
#include "run/run.h"
#include "messages/messages.h"

namespace {

enum { kConsoleArea = 256 };

int consoleText(const char* format, va_list args) {
    char text[kConsoleArea];
    int length = std::vsnprintf(text, sizeof text, format, args);
    if (length < 0) return 0;
    if (length >= kConsoleArea) length = kConsoleArea - 1;
    consoleWriteBegins();
    consoleWrite(text, static_cast<std::size_t>(length));
    consoleWriteEnds();
    return length;
}

std::string formatText(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// Appends one message to a log (see log_append.h).
void appendLog(const char* name, const char* format, va_list args) {
    appendToLog(name, formatText(format, args));
}

// The first `count` lines of a block, appended to a log as one message.
void appendLines(const char* name, const std::vector<std::string>& lines, std::size_t count) {
    if (count == 0) return;
    std::string block;
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) block += lines[i];
    appendToLog(name, block);
}

// One message to the console, the screen log and, if asked, the protocol log.
void report(bool toProtocol, const char* format, va_list args) {
    const GateHold gate;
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

std::string formatLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = formatText(format, args);
    va_end(args);
    return line;
}

void reportBlock(const std::vector<std::string>& lines, std::size_t screenLines,
                 std::size_t protocolLines) {
    const GateHold gate;
    for (const std::string& line : lines) conPrintf("%s", line.c_str());
    appendLines(screenLogName, lines, screenLines);
    appendLines(protocolLogName, lines, protocolLines);
}

void openLogsForAppend() {
    enterGate();
    screenLog = openLog(screenLogName);
    protocolLog = openLog(protocolLogName);
}

void writeLog(OpenLog* log, const std::string& text) {
    const GateHold gate;
    if (log != nullptr) appendToOpenLog(log, text);
}

void closeLogs() {
    if (screenLog != nullptr) closeLog(screenLog);
    if (protocolLog != nullptr) closeLog(protocolLog);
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
    conPrintf("%s", msg::kPressAnyKey);
    readOperatorKey();
    conPrintf("\r%47s", "");
}
