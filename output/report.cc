/*
 * Formats messages and sends them to the console, the screen log and, for some, the protocol log.
 * Single messages pass through report, blocks through reportBlock; both hold the output gate from
 * the console write to the last log, so an abort normally waits for the whole message. The console
 * is written first, and the logs are opened anew for each message. Operator key input is also read
 * here, with a replaceable action for when no key can be had.
 */
#include "output/report.h"

#include <cstdarg>

#include "messages/messages.h"
#include "output/log_append.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/process.h"

char screenLogName[12] = "";
char protocolLogName[16] = "";

namespace {

enum { kConsoleArea = 256 };

void endAtOnce() {
    endProcessAtOnce(-1);
}

// Called when readKey gives a negative value; ends the process unless setNoKeyAction has put
// another action here.
void (*noKeyAction)() = endAtOnce;

int consoleText(const char* format, va_list args) {
    char text[kConsoleArea];
    int length = std::vsnprintf(text, sizeof text, format, args);
    if (length < 0) return 0;
    // vsnprintf returns the length the full text would have, so a 300-character message is cut to
    // 255 here. The logs get it uncut through formatText.
    if (length >= kConsoleArea) length = kConsoleArea - 1;
    // The caller must hold the gate. If an abort went on without it during the write,
    // consoleWriteEnds does not return and the logs are not touched.
    consoleWriteBegins();
    consoleWrite(text, static_cast<std::size_t>(length));
    consoleWriteEnds();
    return length;
}

std::string formatText(const char* format, va_list args) {
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // second pass.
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

// The lines of a block that go to a log, appended to it as one message.
void appendLines(const char* name, const std::vector<Line>& lines, bool protocol) {
    std::string block;
    bool any = false;
    for (const Line& line : lines) {
        if (line.logs == Logs::None || (protocol && line.logs != Logs::Both)) continue;
        block += line.log;
        any = true;
    }
    // With no line for this log, appendToLog is not called, as it would create the file.
    if (any) appendToLog(name, block);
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

Line lineToAll(std::string text) {
    // Initializers in braces run left to right, so the console text is copied before text is moved
    // into the log text.
    Line line{text, std::move(text), Logs::Both};
    return line;
}

Line lineToScreen(std::string text) {
    Line line{text, std::move(text), Logs::Screen};
    return line;
}

void reportBlock(const std::vector<Line>& lines) {
    // conPrintf takes the gate again inside this hold, which the recursive mutex permits; an abort
    // begun meanwhile does not park the thread between two lines.
    const GateHold gate;
    for (const Line& line : lines)
        if (!line.console.empty()) conPrintf("%s", line.console.c_str());
    appendLines(screenLogName, lines, false);
    appendLines(protocolLogName, lines, true);
}

int readOperatorKey() {
    const int key = readKey();
    if (key < 0) {
        noKeyAction();
        parkForever();  // the action does not return; should it, nothing more happens here
    }
    return key;
}

void setNoKeyAction(void (*action)()) {
    noKeyAction = action;
}

void waitAnyKey() {
    conPrintf("%s", msg::kPressAnyKey);
    readOperatorKey();
    // Returns to the line start and overwrites the prompt with 47 blanks.
    conPrintf("\r%47s", "");
}
