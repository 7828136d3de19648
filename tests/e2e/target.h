// Which build of the utility the end-to-end cases run, and what that build
// writes.  By default the native build beside the tests.  With
// KTR_E2E_TARGET=wine the Windows build (ktr620test.exe and kxl.dll in the
// folder KTR_E2E_WINDOWS_BUILD, build-win/ of the sources by default) runs
// under Wine with a Russian locale, so that its console is CP866 and its
// text files end their lines with CR LF; the cases compare those exact
// bytes, and see the console, the logs and the trace as UTF-8 text with
// "\n" line ends as on the native build.
//
// Wine runs in the prefix WINEPREFIX names, or else in one that the first
// run creates in a temporary folder and the end of the test program
// removes.  KTR_WINE names the Wine program if it is not wine64 or wine.
#ifndef TESTS_E2E_TARGET_H
#define TESTS_E2E_TARGET_H

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/source_paths.h"  // kBuildDir, kSourceDir

struct RunSetup;

// True when the cases run the Windows build under Wine.
bool windowsTarget();

// How to start the utility for one run: the program, its arguments
// (argv[0] included) and the environment to set for it.
struct Launch {
    std::string program;
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> env;
};

// `root` is the run's own folder (for a copy of the executable where the
// case puts another driver library first); `boardFile` is empty for the
// default board; `callsFile`, if given, receives the simulated library's
// call log (KXLSIM_CALLS).
Launch launchUtility(const RunSetup& setup, const std::string& root, const std::string& boardFile,
                     const std::string& traceFile, const std::string& callsFile = "");

// `text` converted between the character sets that iconv names.
std::string convertText(const std::string& text, const char* from, const char* to);

// The bytes the utility writes for the UTF-8 console text `utf8`, and the
// console text that `bytes` shows (as UTF-8, line ends "\n").
std::string targetConsoleBytes(const std::string& utf8);
std::string consoleTextOf(const std::string& bytes);

// Text file contents as written by the utility, with the line ends of the
// native build; `what` names the file for the failure that a line end
// other than the target's is.
std::string textOf(const std::string& bytes, const std::string& what);

// Native "\n" line ends turned into the target's.
std::string targetLineEnds(const std::string& text);

#endif
