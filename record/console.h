// The tool's command line and console: UTF-8 text on every system.
#ifndef RECORD_CONSOLE_H
#define RECORD_CONSOLE_H

#include <string>
#include <vector>

namespace record {

// The command line's arguments as UTF-8 (on Windows taken from the system
// as UTF-16, so that a path in any script or code page arrives whole).
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Makes std::cout and std::cerr take UTF-8: on Windows a console window
// shows it as Unicode text whatever its code page; a file or a pipe gets
// the UTF-8 bytes, as on Linux.
void utf8_console();

}  // namespace record

#endif
