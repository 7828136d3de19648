// Running the utility in the station's console: the same standard input,
// output and error, the same console (or process group), so that keys,
// the console's bytes and Ctrl-C reach the utility as in a direct run.
#ifndef STATION_CHILD_PROCESS_H
#define STATION_CHILD_PROCESS_H

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace station {

struct ChildEnd {
    bool started = false;
    std::error_code startError;  // why it could not be started
    // How it ended: its exit code, or on POSIX the signal that ended it.
    std::optional<int> exitCode;
    int signal = 0;
};

// Runs `program` with `args` (after the program's name) in the current
// folder and waits for its end.  From then on the station itself takes no
// Ctrl-C (nor Ctrl-Break, nor on POSIX the terminal's quit and hang-up)
// until takeInterruptsAgain(): the utility gets them, and the station
// keeps its run afterwards.  The utility starts with the signal
// dispositions the station was started with.
ChildEnd runChild(const std::filesystem::path& program, const std::vector<std::string>& args);

// Ctrl-C ends the station again (once the run is kept: a delivery that
// waits for the server may be cut short; the run waits for the next).
void takeInterruptsAgain();

// Ends the station as the utility ended: with its exit code, or on POSIX
// by the same signal (no core file of the station's own), or 128 + the
// signal where that signal does not end a process.
[[noreturn]] void endAsChild(const ChildEnd& end);

}  // namespace station

#endif
