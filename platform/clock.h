// Calendar time and the millisecond clock.
#ifndef PLATFORM_CLOCK_H
#define PLATFORM_CLOCK_H

#include <cstdint>

struct LocalTime {
    int day, month, year;      // month 1 to 12, four-digit year
    int hour, minute, second;  // hour 0 to 23
};

// The local calendar time of this moment.
LocalTime localTimeNow();

// A wall-clock counter in milliseconds from an arbitrary start.
uint32_t millisecondClock();

// Sleeps for `ms` milliseconds.
void sleepMilliseconds(int ms);

#endif
