// The timing model of the paths between the PC and the board.
//
// Every transfer takes, in wall-clock time, what its path's rate says
// (board description [rates]), so that a program timing the calls with a
// millisecond clock measures the described rate.  A path carries a burst of
// calls back to back: when a transfer follows the previous one on the same
// path within kBurstGap of its end, it starts where that one ended, so the
// host's own time between calls (tracing, progress marks, a thread that
// woke late or lost the processor for a while on a busy machine) is hidden
// as a driver queueing its transfers would hide it, and does not add up.
// After a longer gap, or on another path, a transfer starts when it is
// asked for.
#ifndef KXLSIM_TRANSFER_TIMING_H
#define KXLSIM_TRANSFER_TIMING_H

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>

#include "kxlsim/precise_timers.h"

namespace kxlsim {

using SimClock = std::chrono::steady_clock;

// How long `bytes` take at `mb_per_s` megabytes (2^20 bytes) per second.
// The description keeps every rate at kSlowestRate or more
// (host_description.h), so no transfer the board makes takes more than
// days; the bound below keeps the clock's arithmetic defined whatever it is
// asked.
inline SimClock::duration transfer_time(std::uint64_t bytes, double mb_per_s) {
    constexpr double kLongest = 1e9;  // seconds: some 30 years, far within the clock's range
    const double seconds = static_cast<double>(bytes) / (mb_per_s * 1048576.0);
    return std::chrono::duration_cast<SimClock::duration>(
        std::chrono::duration<double>(std::min(seconds, kLongest)));
}

class Timeline {
public:
    static constexpr SimClock::duration kBurstGap = std::chrono::milliseconds(5);

    // The moment a transfer of `length` on `path`, asked for at `now`, is over.
    SimClock::time_point schedule(std::size_t path, SimClock::duration length, SimClock::time_point now) {
        const bool burst = path == path_ && now <= free_at_ + kBurstGap;
        if (!burst) burst_start_ = now;
        free_at_ = (burst ? free_at_ : now) + length;
        path_ = path;
        return free_at_;
    }

    // How long the burst of the transfer scheduled last lasts up to its end.
    SimClock::duration burst_length() const { return free_at_ - burst_start_; }

    // The next transfer starts afresh.
    void restart() { path_ = kNoPath; }

private:
    static constexpr std::size_t kNoPath = std::numeric_limits<std::size_t>::max();
    std::size_t path_ = kNoPath;
    SimClock::time_point free_at_{};
    SimClock::time_point burst_start_{};
};

// How late a wait for the end of a transfer may end: the timer slack it
// sleeps with.  A sleeping thread wakes late by that and by the scheduler's
// delay.  Within a burst the lateness is absorbed; after the burst's last
// transfer it is not, and a program timing the burst with a millisecond
// clock then counts a millisecond more now and again.  So the shorter the
// burst so far, the more precisely its waits end: without slack below
// 20 ms; with the Linux default, 50 us, below 100 ms (a millisecond more is
// over 1% of such a burst, now and then); beyond that with 500 us, at most
// a millisecond more on the program's clock, under 1%.  Precision costs
// processor time: a thread waiting for short transfers wakes for every one
// or two of them without slack, for a run of them with it.
inline SimClock::duration wake_slack(const Timeline& timeline) {
    using namespace std::chrono_literals;
    const SimClock::duration burst = timeline.burst_length();
    if (burst < 20ms) return SimClock::duration::zero();
    return burst < 100ms ? SimClock::duration(50us) : SimClock::duration(500us);
}

// Waits, `lock` held on entry and on return, until `deadline`: the thread
// sleeps on `cv` (the mutex let go) until the deadline, an absolute time,
// or until whoever makes `stopped` true notifies cv.  It may wake late by
// up to `slack` and the scheduler's delay, never early; the burst rule of
// Timeline absorbs the lateness, as it absorbs the time of a thread that
// lost the processor.  False as soon as stopped() holds.
template <class Stopped>
bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                SimClock::time_point deadline, SimClock::duration slack, Stopped stopped) {
    while (!stopped()) {
        if (SimClock::now() >= deadline) return true;
        set_timer_slack(slack);
        cv.wait_until(lock, deadline);
    }
    return false;
}

}  // namespace kxlsim

#endif  // KXLSIM_TRANSFER_TIMING_H
