// Linux: the thread's timer slack (1 ns at the least: 0 would mean the
// thread's default).
#include "kxlsim/precise_timers.h"

#include <sys/prctl.h>

#include <algorithm>

namespace kxlsim {

void set_timer_slack(std::chrono::nanoseconds slack) {
    thread_local long current = -1;  // not set yet
    const long wanted = std::max<long>(1, static_cast<long>(slack.count()));
    if (wanted != current) current = prctl(PR_SET_TIMERSLACK, wanted, 0, 0, 0) == 0 ? wanted : -1;
}

}  // namespace kxlsim
