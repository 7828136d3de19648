// Runs the built utility as an operator would: in a fresh working
// directory (or one given) holding dsp_app/ and the files a case gives, on a simulated
// board described by the case, with keys on standard input; then hands
// back the console, both logs, the driver library's call trace and the
// exit code.  A run's folder (ktr620-e2e-* in the temporary folder) is
// removed when the test that made it has passed, and kept, its path on
// standard error, when it failed.
#ifndef TESTS_E2E_HARNESS_H
#define TESTS_E2E_HARNESS_H

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/target.h"  // windowsTarget(): the Windows build under Wine

struct RunSetup {
    std::vector<std::string> args;             // after the program name
    std::string keys;                          // bytes on standard input
    bool keepInputOpen = false;                // no end of input after the keys
    std::string keysAfter;                     // send the keys once the console shows this
    bool terminalInput = false;                // standard input is a terminal (a pty)
    std::vector<int> closedStreams;            // of standard input, output and error (0, 1, 2):
                                               // those the utility is started without
    std::string board;                         // board description (TOML); empty: default board
    std::map<std::string, std::string> files;  // path -> content, below the working directory
    bool withDspApp = true;                    // copy the repo's dsp_app/ in
    std::vector<std::string> removePrograms;   // files to leave out of dsp_app/
    std::string interruptAfter;                // send Ctrl-C once the trace holds this text
    int interruptDelayMs = 200;                // ... and this much later
    bool interruptAtFirstCall = false;         // or once the library's first call has begun
                                               // (its trace file exists), this much later
    std::string interruptAfterConsole;         // or once the console shows this text
    bool interruptAtKeys = false;              // or when the keys would be sent (keysAfter shown,
                                               // a terminal reading keys), instead of the keys
    bool interruptAtFullConsole = false;       // or once the unread console pipe (below) is full
    int interruptSignal = SIGINT;              // the signal sent (SIGINT: Ctrl-C)
    int secondInterruptMs = -1;                // a second Ctrl-C this long after the first
    bool consoleUnread = false;                // standard output a pipe of one page that nobody
                                               // reads until the utility has ended (as `| less`
                                               // left on its first page)
    bool callLog = false;                      // keep the library's call log (RunResult::calls)
    std::map<std::string, std::string> env;    // further environment
    std::string libraryPath;                   // LD_LIBRARY_PATH, if any (under Wine its
                                               // DLLs are put beside a copy of the .exe)
    bool ownProgramFolder = false;             // run a copy of the utility in a folder of its own
                                               // (bin/ below the run's), no LD_LIBRARY_PATH ...
    std::string libraryBeside;                 // ... with this folder's driver library beside it
                                               // (libkxl.so; kxl.dll from the Windows build's
                                               // folder of that name under Wine), or none
    long long fileSizeLimit = -1;              // bytes a file may grow to (RLIMIT_FSIZE, with
                                               // SIGXFSZ ignored: a disk that fills up), or -1
    std::string workDir;                       // run in this working directory (another run's)
                                               // as it is, instead of a fresh one
    bool throughStation = false;               // run ktr620station (beside the utility), which runs
                                               // the utility, with stationArgs before args; the two
                                               // are a process group of their own, which the
                                               // interrupt signals go to, as from a terminal
    std::vector<std::string> stationArgs;
    // Run on the working directory just before the utility starts, and
    // just before the keys are sent (with keysAfter: while the utility
    // waits at that prompt).
    std::function<void(const std::string&dir)> prepare, beforeKeys;
};

struct RunResult {
    int exitCode = -1;  // exit status, or 128 + signal
    bool timedOut = false;
    std::string console;            // standard output as text (UTF-8, line ends "\n")
    std::string consoleBytes;       // standard output as written (CP866 and CR LF under Wine)
    std::string errors;             // standard error
    std::string trace;              // the simulated library's call trace (line ends "\n")
    std::string calls;              // with callLog: its call log (line ends "\n", see KXLSIM_CALLS
                                    // in docs/simulator.md)
    std::string dir;                // the working directory
    bool terminalRestored = false;  // with terminalInput: echo and line mode as before
    std::string terminalEcho;       // with terminalInput: what the terminal echoed
    bool hasFile(const std::string& name) const;      // a regular file of that name there
    std::string file(const std::string& name) const;  // bytes of a file there (a log's line ends "\n")
};

RunResult runUtility(const RunSetup& setup);

// In a forked child whose standard input, output and error are in place:
// enters `dir` and runs the utility as `launch` gives it.  Never returns.
[[noreturn]] void execUtility(const Launch& launch, const std::string& dir);

// Text conversion done independently of the utility: UTF-8 to Windows-1251.
std::string toCp1251(const std::string& utf8);

// The date and time header that opens each log, as a regular expression
// over its Windows-1251 bytes.
std::string logHeaderPattern();

// Figures that depend on wall-clock time, compared by their form only: a
// transfer rate ("<number> MB/c") becomes "# MB/c", a stream status line
// of the console ("\rСостояние: 0x.., 0x.., 0x.. [...]" and its blanks)
// becomes "\rСостояние: #".  Works on UTF-8 and Windows-1251 text.
std::string maskVaryingFigures(const std::string& text);

// Checks that `log` (Windows-1251 bytes) is the date and time header
// followed by exactly `bodyUtf8` (figures masked); returns an empty string
// or what differs.
std::string compareLog(const std::string& log, const std::string& bodyUtf8);

// What a run is expected to have written: the console, and for each log by
// file name its body after the date and time header.
struct Channels {
    std::string console;
    std::map<std::string, std::string> logs;
};

// Checks the console and every named log (as UTF-8 text, the logs compared
// as their Windows-1251 bytes) and that the logs share one header moment.
// Under Wine the console is compared as its CP866 bytes, and the console
// and the logs with CR LF line ends.
void expectChannels(const RunResult& run, const Channels& expected);

#endif
