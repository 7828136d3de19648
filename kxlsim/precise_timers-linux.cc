// Linux: the thread's timer slack becomes 1 ns.
#include "kxlsim/precise_timers.h"

#include <sys/prctl.h>

namespace kxlsim {

void make_timers_precise()
{
    thread_local const bool precise = prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0) == 0;
    (void)precise;
}

}  // namespace kxlsim
