#include "platform/clock.h"

#include <windows.h>

#include "platform/win32.h"

LocalTime localTimeNow() {
    SYSTEMTIME local;
    GetLocalTime(&local);
    return {local.wDay, local.wMonth, local.wYear, local.wHour, local.wMinute, local.wSecond};
}

uint32_t counterMilliseconds(uint64_t count, uint64_t frequency) {
    // Whole seconds and the rest apart: count * 1000 would overflow 64 bits
    // after 71 days of a 3 GHz counter, the rest * 1000 never does.
    const uint64_t seconds = count / frequency;
    const uint64_t rest = count % frequency;
    return static_cast<uint32_t>(seconds * 1000 + rest * 1000 / frequency);
}

// The performance counter, not GetTickCount64, which moves in steps of the
// system tick (10 to 16 ms): the speed tests time transfers of a few
// milliseconds.
uint32_t millisecondClock() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return counterMilliseconds(static_cast<uint64_t>(count.QuadPart),
                               static_cast<uint64_t>(frequency.QuadPart));
}

void sleepMilliseconds(int ms) {
    Sleep(static_cast<DWORD>(ms));
}
