// The board's tests, one row each, in the order a run makes them: what the
// utility needs to select, announce and skip a test, and what a reader of
// its logs needs to know which phase a line belongs to.  The utility pairs
// each row with its test function (run/run.cc); the records tool takes its
// phases, the phases' titles and skip notices and the names of their
// measurements from here.  Adding a test is adding a row (docs/design.md,
// "Adding a test").
#ifndef MESSAGES_BOARD_TESTS_H
#define MESSAGES_BOARD_TESTS_H

#include <cstddef>
#include <iterator>
#include <span>

#include "messages/messages.h"

// A value a record of a run takes from a test's lines: its name (in
// records and limits files) and its units.
struct MeasurementName {
    const char* name;
    const char* units;  // "MB/s", "cycles", ...; "" for a plain number
};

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
    // What records take from its lines, in the order records list them.
    std::span<const MeasurementName> measurements = {};
};

inline constexpr MeasurementName kHostExchangeMeasurements[] = {
    {"host_port_write", "MB/s"}, {"host_port_read", "MB/s"},  {"dpram_write", "MB/s"},
    {"dpram_read", "MB/s"},      {"fifo_bus_read", "MB/s"},   {"fifo_bus_write", "MB/s"},
    {"fifo_link_read", "MB/s"},  {"fifo_link_write", "MB/s"}, {"put_msg", "MB/s"},
    {"get_msg", "MB/s"},
};
inline constexpr MeasurementName kHostStreamMeasurements[] = {{"stream_rate", "MB/s"}};
inline constexpr MeasurementName kInterruptsMeasurements[] = {
    {"pc_to_dsp_signals", "signals"}, {"dsp_to_pc_signals", "signals"}, {"irq", ""}};
inline constexpr MeasurementName kFftMeasurements[] = {{"fft_cycles", "cycles"}, {"fft_us", "us"}};

inline constexpr BoardTest kBoardTests[] = {
    {"HOST", "host_exchange", msg::kHostExchangeTitle, false, msg::kSkippedHost, false,
     kHostExchangeMeasurements},
    {"HSTREAM", "host_stream", msg::kStreamTitle, false, msg::kSkippedHostStream, false,
     kHostStreamMeasurements},
    {"INTERRUPTS", "interrupts", msg::kPcToDspInterruptsTitle, false, msg::kSkippedInterrupts, false,
     kInterruptsMeasurements},
    {nullptr, "internal_memory", msg::kMemoryTestsTitle, false, nullptr, false},
    {"SDRAM", "sdram", msg::kSdramTestTitle, true, msg::kSdramTestSkipped, true},
    {"FFTTIME", "fft", msg::kFftTitle, false, msg::kSkippedFft, false, kFftMeasurements},
    {"EXTLINKS", "ext_links", msg::kExtLinksTitle, false, msg::kSkippedExtLinks, false},
    {"PLD", "pld", msg::kPldTitle, false, msg::kSkippedPld, false},
};
inline constexpr size_t kBoardTestCount = std::size(kBoardTests);

// The phases of a run's record before its tests: the board opened and
// identified, then its configuration checked.
inline constexpr const char* kPhasesBeforeTests[] = {"identification", "configuration"};

#endif
