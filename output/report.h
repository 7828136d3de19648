// The run's three output channels: the console, the screen log (the
// monitoring record) and the protocol log (the test record).
//
// Every message goes to the console first, then to the screen log, then to
// the protocol log.  A log is opened for appending, written and closed for
// each message, so both logs are complete at every moment; a message goes
// into a log whole or not at all (log_append.h).  Formats are
// Windows-1251 texts (messages/messages.h); integer arguments are 32-bit.
#ifndef OUTPUT_REPORT_H
#define OUTPUT_REPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "output/gate.h"  // every message is written holding the output gate

// The two logs' names, set once by the run before the first message.
extern char screenLogName[12];
extern char protocolLogName[16];

#if defined(__GNUC__)
#define KTR_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define KTR_PRINTF(f, a)
#endif

// One message.
// Console only; a formatted message holds at most 255 characters.
int conPrintf(const char* format, ...) KTR_PRINTF(1, 2);
// Console, screen log, protocol log.
void reportAll(const char* format, ...) KTR_PRINTF(1, 2);
// Console and screen log.
void reportScreen(const char* format, ...) KTR_PRINTF(1, 2);

// A block of lines, reported as one message.
//
// The logs a line goes to besides the console.
enum class Logs { None, Screen, Both };
// One line: the console shows `console`, the logs receive `log`, the same
// text unless the console shows the line otherwise (over a progress line,
// "\r..."; or not at all, "").
struct Line {
    std::string console;
    std::string log;
    Logs logs;
};
Line lineToAll(std::string text);     // console, screen log, protocol log
Line lineToScreen(std::string text);  // console and screen log
// Every line's console text in order, then the screen log's lines in one
// append, then the protocol log's lines in one append.
void reportBlock(const std::vector<Line>& lines);
// One line of a block, formatted.
std::string formatLine(const char* format, ...) KTR_PRINTF(1, 2);

// "Press any key": waits for one key and blanks the prompt.
void waitAnyKey();
// One operator key, read without echo.  When no key can ever come (the
// input has ended) the action given to setNoKeyAction runs; it must not
// return.  Until one is given the process ends at once with exit code -1.
int readOperatorKey();
void setNoKeyAction(void (*action)());

#endif
