// Ending the process.
#ifndef PLATFORM_PROCESS_H
#define PLATFORM_PROCESS_H

// Ends the process at once with exit code `code`, whatever its other
// threads hold: no stream is flushed, no destructor or exit handler runs,
// and nothing waits for a lock (a thread blocked inside a console write
// holds the runtime's lock of standard output).
[[noreturn]] void endProcessAtOnce(int code);

#endif
