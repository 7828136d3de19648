// The board's tests, one row each, in the order a run makes them: what the
// utility needs to select, announce and skip a test, and what a reader of
// its logs needs to know which phase a line belongs to.  The utility pairs
// each row with its test function (run/run.cc); the records tool takes its
// phases and the phases' titles and skip notices from here.  Adding a test
// is adding a row (docs/design.md, "Adding a test").
#ifndef MESSAGES_BOARD_TESTS_H
#define MESSAGES_BOARD_TESTS_H

#include <cstddef>
#include <iterator>

#include "messages/messages.h"

struct BoardTest {
    // The test's key in the selection file ("[HOST START] CHECK=0 [HOST
    // END]" switches it off); nullptr: the test cannot be switched off.
    const char* key;
    // The test's phase in records of runs.
    const char* phase;
    // The first text of the test's report, which opens its phase in a log;
    // printed by the test itself unless `runPrintsTitle`.
    const char* title;
    bool runPrintsTitle;
    // Printed in its place when the selection file switches it off.
    const char* skipNotice;
    // Made only on a board with SDRAM; on one without, passed over without
    // a word (the configuration check has said there is none).
    bool needsSdram;
};

inline constexpr BoardTest kBoardTests[] = {
    {"HOST", "host_exchange", msg::kHostExchangeTitle, false, msg::kSkippedHost, false},
    {"HSTREAM", "host_stream", msg::kStreamTitle, false, msg::kSkippedHostStream, false},
    {"INTERRUPTS", "interrupts", msg::kPcToDspInterruptsTitle, false, msg::kSkippedInterrupts, false},
    {nullptr, "internal_memory", msg::kMemoryTestsTitle, false, nullptr, false},
    {"SDRAM", "sdram", msg::kSdramTestTitle, true, msg::kSdramTestSkipped, true},
    {"FFTTIME", "fft", msg::kFftTitle, false, msg::kSkippedFft, false},
    {"EXTLINKS", "ext_links", msg::kExtLinksTitle, false, msg::kSkippedExtLinks, false},
    {"PLD", "pld", msg::kPldTitle, false, msg::kSkippedPld, false},
};
inline constexpr size_t kBoardTestCount = std::size(kBoardTests);

// The phases of a run's record before its tests: the board opened and
// identified, then its configuration checked.
inline constexpr const char* kPhasesBeforeTests[] = {"identification", "configuration"};

#endif
