// How late a thread's timed waits may end.  A thread that sleeps until a
// deadline wakes a little after it: by the thread's timer slack (on Linux
// 50 us unless set otherwise), which lets the system wake it together with
// others, and by the scheduler's own delay.  set_timer_slack sets the
// calling thread's slack (zero: as precise as the system can); the setting
// stays with the thread, and a call that changes nothing costs nothing.
// Where the system has no such setting it does nothing.
#ifndef KXLSIM_PRECISE_TIMERS_H
#define KXLSIM_PRECISE_TIMERS_H

#include <chrono>

namespace kxlsim {

void set_timer_slack(std::chrono::nanoseconds slack);

}  // namespace kxlsim

#endif  // KXLSIM_PRECISE_TIMERS_H
