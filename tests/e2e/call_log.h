// The simulated library's call log (RunSetup::callLog): which calls began,
// on which thread, in which order.  The abort's promise in its terms: once
// the board's close has begun, no call begins but the release of the
// library, and nothing follows that.
#ifndef TESTS_E2E_CALL_LOG_H
#define TESTS_E2E_CALL_LOG_H

#include <string>
#include <vector>

struct CallBegun {
    std::string thread;    // the library's number for the thread
    std::string function;  // "KXL_close"
};

// The calls of a call log in the order in which they began.
std::vector<CallBegun> callsBegun(const std::string& callLog);

// "" when KXL_close and KXL_cleanup are the last two calls begun, each the
// only one of its kind, on one thread; else what happened instead: the
// calls that began after the close began, or how many closes and cleanups
// there were.
std::string closeAndCleanupEndTheCalls(const std::string& callLog);

#endif
