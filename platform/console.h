// The console: where the utility's messages are shown.
#ifndef PLATFORM_CONSOLE_H
#define PLATFORM_CONSOLE_H

#include <cstddef>

// Shows `length` bytes of Windows-1251 text on the console, converted to the
// console's encoding, and flushes the console at once.
void consoleWrite(const char* text, std::size_t length);

#endif
