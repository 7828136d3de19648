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

struct OpenLog;

#if defined(__GNUC__)
#define KTR_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define KTR_PRINTF(f, a)
#endif

// Console only; a formatted message holds at most 255 characters.
int conPrintf(const char* format, ...) KTR_PRINTF(1, 2);
// Console, screen log, protocol log.
void reportAll(const char* format, ...) KTR_PRINTF(1, 2);
// Console and screen log.
void reportScreen(const char* format, ...) KTR_PRINTF(1, 2);

// Block form: every line to the console, then the first `screenLines` lines
// to the screen log in one append, then the first `protocolLines` lines to
// the protocol log in one append.
void reportBlock(const std::vector<std::string>& lines, std::size_t screenLines,
                 std::size_t protocolLines);
// One line of a block, formatted.
std::string formatLine(const char* format, ...) KTR_PRINTF(1, 2);

// Interleaved form: open both logs for appending, write each line to the
// console and then to the logs it belongs in, close both logs.
void openLogsForAppend();
void writeLog(OpenLog* log, const std::string& text);
void closeLogs();

// "Press any key": waits for one key and blanks the prompt.
void waitAnyKey();
// One operator key, read without echo; when no key can ever come the run
// is aborted as by Ctrl-C.
int readOperatorKey();

#endif
