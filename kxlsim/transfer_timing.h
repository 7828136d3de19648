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

namespace kxlsim {

using SimClock = std::chrono::steady_clock;

// How long `bytes` take at `mb_per_s` megabytes (2^20 bytes) per second.
inline SimClock::duration transfer_time(std::uint64_t bytes, double mb_per_s)
{
    const std::chrono::duration<double> seconds(static_cast<double>(bytes) / (mb_per_s * 1048576.0));
    return std::chrono::duration_cast<SimClock::duration>(seconds);
}

class Timeline {
public:
    static constexpr SimClock::duration kBurstGap = std::chrono::milliseconds(5);

    // The moment a transfer of `length` on `path`, asked for at `now`, is over.
    SimClock::time_point schedule(std::size_t path, SimClock::duration length, SimClock::time_point now)
    {
        const bool burst = path == path_ && now <= free_at_ + kBurstGap;
        free_at_ = (burst ? free_at_ : now) + length;
        path_ = path;
        return free_at_;
    }

    // The next transfer starts afresh.
    void restart() { path_ = kNoPath; }

private:
    static constexpr std::size_t kNoPath = std::numeric_limits<std::size_t>::max();
    std::size_t path_ = kNoPath;
    SimClock::time_point free_at_{};
};

// Waits, `lock` held on entry and on return, until `deadline`.  The last
// kSpinBelow of a wait is spent busy, so the thread keeps its processor and
// ends the wait on time (a sleeping thread may wake a millisecond late);
// before that it sleeps on `cv` (whoever makes `stopped` true notifies cv).
// False as soon as stopped() holds.
inline constexpr SimClock::duration kSpinBelow = std::chrono::milliseconds(2);
inline constexpr SimClock::duration kSpinSlice = std::chrono::microseconds(100);

template <class Stopped>
bool wait_until(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
                SimClock::time_point deadline, Stopped stopped)
{
    while (!stopped()) {
        const SimClock::duration left = deadline - SimClock::now();
        if (left <= SimClock::duration::zero())
            return true;
        if (left > kSpinBelow) {
            cv.wait_until(lock, deadline - kSpinBelow / 2);
            continue;
        }
        // Busy for a slice at most, then look at `stopped` again.
        const SimClock::time_point until = std::min(deadline, SimClock::now() + kSpinSlice);
        lock.unlock();
        while (SimClock::now() < until) {
        }
        lock.lock();
    }
    return false;
}

// Before a thread sleeps until the other side of the board answers, it
// looks again and again for kHandOverSpin, the mutex let go between looks:
// the answer usually comes within that, and a sleeping thread may wake a
// millisecond late.
inline constexpr SimClock::duration kHandOverSpin = std::chrono::microseconds(200);

template <class Done>
void look_again_briefly(std::unique_lock<std::mutex> &lock, Done done)
{
    const SimClock::time_point until = SimClock::now() + kHandOverSpin;
    while (!done() && SimClock::now() < until) {
        lock.unlock();
        const SimClock::time_point pause = SimClock::now() + std::chrono::microseconds(1);
        while (SimClock::now() < pause) {
        }
        lock.lock();
    }
}

}  // namespace kxlsim

#endif  // KXLSIM_TRANSFER_TIMING_H
