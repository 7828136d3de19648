#include "output/gate.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A console write in progress for this long does not complete: standard
// output is a pipe that nobody reads (or a terminal stopped with Ctrl-S).
constexpr auto kBlockedConsole = std::chrono::milliseconds(250);
// A message or a call that ends by itself and has held the gate this long
// does not end: the abort goes on without it.
constexpr auto kGateBound = std::chrono::seconds(5);
// The abort, with the gate, finding the run's thread at a wait: the moment
// it gives that thread to be inside the call (which the close then ends)
// rather than between its last look at `aborting` and the call.
constexpr auto kWaitEntry = std::chrono::milliseconds(20);

constexpr uint64_t kConsoleBypassed = UINT64_MAX;

std::atomic<bool> aborting{false};
std::atomic<bool> gateBypassed{false};  // the abort went on without the gate
std::atomic<bool> endsByItself{false};
std::atomic<bool> inWait{false};  // the run's thread at or in a wait
// The serial number of the console write in progress, 0 when none, or
// kConsoleBypassed once the abort went on without the gate during it.
std::atomic<uint64_t> consoleWriting{0};
uint64_t consoleWrites = 0;  // the run's thread's, under the gate

thread_local int depth = 0;  // how often this thread holds the gate
thread_local bool abortThread = false;

// Parks the run's thread, giving the gate back first, so that the abort
// can take it.
[[noreturn]] void parkLeavingGate() {
    for (; depth > 0; --depth) outputGate().unlock();
    parkForever();
}

bool abortMustStopThisThread() {
    return !abortThread && aborting.load() && !endsByItself.load();
}

}  // namespace

std::recursive_mutex& outputGate() {
    static std::recursive_mutex* gate = new std::recursive_mutex;
    return *gate;
}

void enterGate() {
    if (abortThread) return;
    outputGate().lock();
    ++depth;
    if (depth == 1 && abortMustStopThisThread()) parkLeavingGate();
}

void leaveGate() {
    if (abortThread) return;
    --depth;
    outputGate().unlock();
}

GatedCall::GatedCall() {
    enterGate();
    if (abortMustStopThisThread()) parkLeavingGate();
}

GateOpenWait::GateOpenWait() {
    // With the gate held the abort would wait for this wait, which may have
    // no end.
    if (depth != 0) std::abort();
    enterGate();
    leaveGate();
    inWait.store(true);
    if (abortMustStopThisThread()) parkForever();
    // From here to the call's first instruction the abort may begin and
    // close the board before the call has begun: see kWaitEntry.
}

GateOpenWait::~GateOpenWait() {
    inWait.store(false);
    enterGate();
    leaveGate();
}

void consoleWriteBegins() {
    if (abortThread) return;
    consoleWriting.store(++consoleWrites);
}

void consoleWriteEnds() {
    if (abortThread) return;
    if (consoleWriting.exchange(0) == kConsoleBypassed || gateBypassed.load()) parkLeavingGate();
}

void runEndsByItself() {
    endsByItself.store(true);
}

bool beginAbort() {
    if (aborting.exchange(true)) return false;
    abortThread = true;
    return true;
}

bool closeGateForAbort() {
    const Clock::time_point start = Clock::now();
    uint64_t watched = 0;
    Clock::time_point watchedSince = start;
    for (;;) {
        if (outputGate().try_lock()) {
            if (inWait.load()) std::this_thread::sleep_for(kWaitEntry);
            return true;
        }
        const Clock::time_point now = Clock::now();
        uint64_t writing = consoleWriting.load();
        if (writing != watched) {
            watched = writing;
            watchedSince = now;
        } else if (writing != 0 && now - watchedSince >= kBlockedConsole &&
                   consoleWriting.compare_exchange_strong(writing, kConsoleBypassed)) {
            gateBypassed.store(true);
            return false;
        }
        if (endsByItself.load()) parkForever();
        if (now - start >= kGateBound) {
            gateBypassed.store(true);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void parkForever() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}
