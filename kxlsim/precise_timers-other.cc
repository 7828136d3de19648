// Systems without a per-thread timer slack (Windows among them): timed
// waits keep the system's own precision.
#include "kxlsim/precise_timers.h"

namespace kxlsim {

void make_timers_precise() {}

}  // namespace kxlsim
