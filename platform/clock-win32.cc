#include "platform/clock.h"

#include <windows.h>

LocalTime localTimeNow() {
    SYSTEMTIME local;
    GetLocalTime(&local);
    return {local.wDay, local.wMonth, local.wYear, local.wHour, local.wMinute, local.wSecond};
}

uint32_t millisecondClock() {
    return static_cast<uint32_t>(GetTickCount64());
}

void sleepMilliseconds(int ms) {
    Sleep(static_cast<DWORD>(ms));
}
