/*
 * Turns the text of a call log into a list of begun calls, then judges from that list alone
 * whether a run ended with one close directly followed by one cleanup on the same thread.
 */
#include "tests/e2e/call_log.h"

#include <sstream>

std::vector<CallBegun> callsBegun(const std::string& callLog) {
    std::vector<CallBegun> calls;
    std::istringstream lines(callLog);
    for (std::string line; std::getline(lines, line);) {
        // Lines without the mark are skipped, and a line is split at its first mark, which is 3
        // characters long.
        const size_t mark = line.find(" > ");
        if (mark != std::string::npos) calls.push_back({line.substr(0, mark), line.substr(mark + 3)});
    }
    return calls;
}

std::string closeAndCleanupEndTheCalls(const std::string& callLog) {
    const std::vector<CallBegun> calls = callsBegun(callLog);
    int closes = 0, cleanups = 0;
    size_t close = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].function == "KXL_close" && closes++ == 0) close = i;
        if (calls[i].function == "KXL_cleanup") ++cleanups;
    }
    // Past this check there is exactly one close, so `close` is a valid index below.
    if (closes != 1 || cleanups != 1)
        return std::to_string(closes) + " KXL_close and " + std::to_string(cleanups) + " KXL_cleanup begun";
    if (close + 2 == calls.size() && calls[close + 1].function == "KXL_cleanup" &&
        calls[close + 1].thread == calls[close].thread)
        return "";
    std::string problem = "after KXL_close began on thread " + calls[close].thread + ", these calls began:";
    // Lists at most 11 calls: with the close at index 5 of 20 calls, 6 to 16 appear and "3 more"
    // follows.
    for (size_t i = close + 1; i < calls.size() && i < close + 12; ++i)
        problem += "\n  " + calls[i].function + " on thread " + calls[i].thread;
    if (calls.size() > close + 12)
        problem += "\n  ... " + std::to_string(calls.size() - close - 12) + " more";
    return problem;
}
