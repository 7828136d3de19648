// How late a thread's timed waits may end.  A thread that sleeps until a
// deadline wakes a little after it: on Linux by the thread's timer slack
// (50 us by default) and the scheduler's own delay.  set_timer_precision
// sets the calling thread's timers to fire without slack (precise) or with
// the system's default slack, which lets the system wake it together with
// others and so costs fewer wake-ups.  The setting stays with the thread;
// a call that changes nothing costs nothing.  Where the system has no such
// setting it does nothing.
#ifndef KXLSIM_PRECISE_TIMERS_H
#define KXLSIM_PRECISE_TIMERS_H

namespace kxlsim {

void set_timer_precision(bool precise);

}  // namespace kxlsim

#endif  // KXLSIM_PRECISE_TIMERS_H
