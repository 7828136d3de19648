// Linux: the thread's timer slack, 1 ns or the thread's default.
#include "kxlsim/precise_timers.h"

#include <sys/prctl.h>

namespace kxlsim {

void set_timer_precision(bool precise)
{
    enum class Slack { Unknown, Precise, Default };
    thread_local Slack slack = Slack::Unknown;
    const Slack wanted = precise ? Slack::Precise : Slack::Default;
    if (slack == wanted)
        return;
    // 0 puts the thread's default slack back.
    slack = prctl(PR_SET_TIMERSLACK, precise ? 1 : 0, 0, 0, 0) == 0 ? wanted : Slack::Unknown;
}

}  // namespace kxlsim
