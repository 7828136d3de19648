// Timed waits that end close to their deadline.  A thread that sleeps until
// a deadline wakes a little after it: on Linux by the thread's timer slack
// (50 us by default) and the scheduler's own delay.  The timing model
// absorbs that within a burst of transfers, but the last transfer of a
// burst ends that much late, and a program timing the burst with a
// millisecond clock sees it.  make_timers_precise() has the calling
// thread's timers fire without slack from then on (once per thread: a
// thread that sleeps on the model's clock keeps doing so, and the setting
// costs a system call).  Where the system has no such setting it does
// nothing.
#ifndef KXLSIM_PRECISE_TIMERS_H
#define KXLSIM_PRECISE_TIMERS_H

namespace kxlsim {

void make_timers_precise();

}  // namespace kxlsim

#endif  // KXLSIM_PRECISE_TIMERS_H
