#include "output/gate.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Each case runs in a process of its own (an abort cannot be undone) and
// ends it with exit code 0 when the gate behaved.
using namespace std::chrono_literals;

TEST(OutputGateDeathTest, AWaitInsideAMessageBlockStopsTheProcess) {
    EXPECT_DEATH(
        {
            const GateHold block;
            const GateOpenWait wait;
        },
        "");
}

// Once the abort has the gate the run's thread begins no call, neither
// one made holding the gate nor a wait.
TEST(OutputGateDeathTest, OnceTheAbortHasTheGateTheRunBeginsNoCall) {
    EXPECT_EXIT(
        {
            std::atomic<int> calls{0};
            std::thread([&calls] {
                for (;;) {
                    {
                        const GatedCall call;
                        ++calls;
                    }
                    const GateOpenWait wait;
                    ++calls;
                }
            }).detach();
            while (calls < 1000) std::this_thread::yield();
            if (!beginAbort() || !closeGateForAbort()) std::_Exit(2);
            const int begun = calls;
            std::this_thread::sleep_for(100ms);
            std::_Exit(calls == begun ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A console write that does not complete holds the gate: the abort goes on
// without it, and when the write returns after all the run's thread goes
// no further.
TEST(OutputGateDeathTest, AConsoleWriteThatDoesNotCompleteLetsTheAbortGoOn) {
    EXPECT_EXIT(
        {
            std::promise<void> consoleDrained;
            std::atomic<bool> writing{false};
            std::atomic<bool> wentOn{false};
            std::thread([&] {
                const GateHold message;
                consoleWriteBegins();
                writing = true;
                consoleDrained.get_future().wait();
                consoleWriteEnds();
                wentOn = true;
            }).detach();
            while (!writing) std::this_thread::yield();
            if (!beginAbort() || closeGateForAbort()) std::_Exit(2);
            consoleDrained.set_value();
            std::this_thread::sleep_for(100ms);
            std::_Exit(wentOn ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// From the run's own end on an abort changes nothing: it waits for good,
// and the run makes its last calls.
TEST(OutputGateDeathTest, AnAbortWhileTheRunEndsByItselfChangesNothing) {
    EXPECT_EXIT(
        {
            enterGate();
            runEndsByItself();
            std::atomic<bool> abortWentOn{false};
            std::thread([&abortWentOn] {
                if (beginAbort()) closeGateForAbort();
                abortWentOn = true;
            }).detach();
            std::this_thread::sleep_for(100ms);
            { const GatedCall lastCall; }
            std::_Exit(abortWentOn ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// A second abort, from anywhere, waits for the first one to end the process.
TEST(OutputGateDeathTest, OnlyTheFirstAbortGoesOn) {
    EXPECT_EXIT(
        {
            if (!beginAbort()) std::_Exit(2);
            std::_Exit(std::async(std::launch::async, beginAbort).get() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
