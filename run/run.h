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

// The abort path (Ctrl-C and fatal start-up failures): closes the board,
// releases the driver library and ends the process with exit code -1,
// printing nothing.
[[noreturn]] void abortRun();

// Ends the process with `code` through the runtime's normal exit, once any
// message being written is complete (and never once an abort has begun);
// a Ctrl-C from then on changes nothing.
[[noreturn]] void endProcess(int code);

#endif
