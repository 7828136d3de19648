// A tool's command line and console in UTF-8 on every system (the
// utility's own console speaks the board's Windows-1251 texts: console.h).
#ifndef PLATFORM_UTF8_CONSOLE_H
#define PLATFORM_UTF8_CONSOLE_H

#include <string>
#include <vector>

// The command line's arguments as UTF-8 (on Windows taken from the system
// as UTF-16, so that a path in any script or code page arrives whole).
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Makes std::cout and std::cerr take UTF-8: on Windows a console window
// shows it as Unicode text whatever its code page; a file or a pipe gets
// the UTF-8 bytes, as on Linux.
void useUtf8Console();

#endif
