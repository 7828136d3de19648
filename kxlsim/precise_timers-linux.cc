// Linux: the thread's timer slack (1 ns at the least: 0 would mean the
// thread's default).
#include "kxlsim/precise_timers.h"

#include <sys/prctl.h>

#include <algorithm>

namespace kxlsim {

void set_timer_slack(std::chrono::nanoseconds slack) {
    // initial-exec: the library's per-thread values sit in the threads'
    // static storage, not in blocks __tls_get_addr allocates when the
    // library is loaded with dlopen (as the utility loads it): clang-16's
    // LeakSanitizer misreads those blocks' bounds and crashes at exit.
    [[gnu::tls_model("initial-exec")]] thread_local long current = -1;  // not set yet
    const long wanted = std::max<long>(1, static_cast<long>(slack.count()));
    if (wanted != current) current = prctl(PR_SET_TIMERSLACK, wanted, 0, 0, 0) == 0 ? wanted : -1;
}

}  // namespace kxlsim
