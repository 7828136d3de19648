// Systems without a per-thread timer slack (Windows among them): timed
// waits keep the system's own precision.
#include "kxlsim/precise_timers.h"

namespace kxlsim {

void set_timer_slack(std::chrono::nanoseconds) {}

}  // namespace kxlsim
