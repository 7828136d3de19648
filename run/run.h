// The test run: one run tests one board.
#ifndef RUN_RUN_H
#define RUN_RUN_H

#include <cstdint>

// The whole run, from the command line to the verdict; returns only by
// ending the process.
[[noreturn]] void runTests(int argc, char** argv);

// Reads the options among the first three arguments: -B<n>, -C, -V.
void parseOptions(int argc, char** argv);

// Names the two logs after `board`.
void nameLogs(int32_t board);

// How the run leaves the board when it ends by itself.
enum class BoardAtEnd {
    Close,     // closes the board and releases the driver library
    LeaveOpen  // touches neither (a test found the board unusable)
};

// The one way the run ends by itself: once any message being written is
// complete (and never once an abort has begun), the board as `board` asks,
// the terminal restored, the process ended through the runtime's normal
// exit with `code`.  A Ctrl-C from then on changes nothing.
[[noreturn]] void endRun(int code, BoardAtEnd board);

#endif
