// Pieces of the Windows platform layer that its tests reach directly.
#ifndef PLATFORM_WIN32_H
#define PLATFORM_WIN32_H

#include <cstddef>
#include <cstdint>
#include <string>

// `length` bytes of Windows-1251 text in the code page `codePage`, as the
// console receives them (characters the code page lacks become '?').
std::string consoleText(const char* text, std::size_t length, unsigned codePage);

// The console control routine that installInterruptHandler registers: runs
// the handler for CTRL_C_EVENT (and then reports the event handled) and
// leaves every other event to the system's default action.
int consoleControl(unsigned long event);

// Milliseconds, modulo 2^32, of `count` ticks of a counter that makes
// `frequency` ticks a second (the performance counter behind
// millisecondClock).
uint32_t counterMilliseconds(uint64_t count, uint64_t frequency);

#endif
