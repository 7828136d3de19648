/*
 * Calendar time, a monotonic millisecond count and sleeping, each straight from POSIX calls with
 * no shared state.
 */
#include "platform/clock.h"

#include <time.h>

LocalTime localTimeNow() {
    const time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec};
}

uint32_t millisecondClock() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the low 32 bits, so the count wraps about every 49.7 days.
    return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

void sleepMilliseconds(int ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    // A signal cuts nanosleep short and leaves the remaining time in ts, which the next pass
    // sleeps.
    while (nanosleep(&ts, &ts) != 0) {}
}
