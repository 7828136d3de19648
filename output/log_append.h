// The append step of the two logs.  A message (one line, or a block of
// lines appended together) goes into a log whole or not at all: a log on a
// full disk, over a file size limit or on a disk that turned read-only
// never keeps part of a message, and no later message is spliced onto a
// cut one.  The first message a log misses is reported on the console, with
// the reason, once per log; a log that takes messages again afterwards
// (space was freed) goes on receiving them.
#ifndef OUTPUT_LOG_APPEND_H
#define OUTPUT_LOG_APPEND_H

#include <string>

// Opens the log `name` for appending (creating it if it does not exist),
// appends `text` and closes it.
void appendToLog(const char* name, const std::string& text);

// The interleaved form: a log held open for the lines of one block, each
// line appended whole or not at all.
struct OpenLog;
OpenLog* openLog(const char* name);
void appendToOpenLog(OpenLog* log, const std::string& text);
void closeLog(OpenLog* log);

#endif
