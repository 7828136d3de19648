// A log cut short by an abort, against the log of the same run without it.
#ifndef TESTS_E2E_LOG_PREFIX_H
#define TESTS_E2E_LOG_PREFIX_H

#include <string>

#include "tests/e2e/harness.h"

// A log's text after its date and time header (two lines), figures masked.
std::string logBody(const RunResult& run, const std::string& name);

// "" when the log body `cut` is the beginning of `whole` and ends where a
// message of `whole` ends; else where they part.  Messages begin with a line
// feed, a carriage return or a tab, except the few that continue a line (a
// rate after its heading, a link pair's result, the stream's rate).
std::string wholeMessagesOf(const std::string& cut, const std::string& whole);

#endif
