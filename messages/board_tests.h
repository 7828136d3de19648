// The board's tests, one row each, in the order a run makes them: what the
// utility needs to select, announce, skip and make a test, and what a
// reader of its logs needs to know which phase a line belongs to.  The
// records tool takes its phases, the phases' titles and skip notices and
// the names of their measurements from here; the run takes each row's
// function (access/board_test_functions.h declares them, host/ and
// onboard/ define them).  Adding a test is adding a row (docs/design.md,
// "Adding a test").
#ifndef MESSAGES_BOARD_TESTS_H
#define MESSAGES_BOARD_TESTS_H

#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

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
    const char* key = nullptr;
    // The test's phase in records of runs.
    const char* phase;
    // The first text of the test's report, which opens its phase in a log;
    // printed by the test itself unless `runPrintsTitle`.
    const char* title;
    bool runPrintsTitle = false;
    // Printed in its place when the selection file switches it off.
    const char* skipNotice = nullptr;
    // Made only on a board with SDRAM; on one without, passed over without
    // a word (the configuration check has said there is none).
    bool needsSdram = false;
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

// The rows, as a list that each user expands with a macro of its own:
//   BOARD_TEST(function, {the row's BoardTest})
// `function`, TestResult function(const Session&), is the test the run
// makes for the row (declared by access/board_test_functions.h, defined in
// host/ or onboard/).  Only the run uses the functions: a reader of the
// logs takes kBoardTests below and links no test.
#define KTR_BOARD_TESTS(BOARD_TEST)                                                                          \
    BOARD_TEST(hostExchangeTest, {.key = "HOST",                                                             \
                                  .phase = "host_exchange",                                                  \
                                  .title = msg::kHostExchangeTitle,                                          \
                                  .skipNotice = msg::kSkippedHost,                                           \
                                  .measurements = kHostExchangeMeasurements})                                \
    BOARD_TEST(hostStreamTest, {.key = "HSTREAM",                                                            \
                                .phase = "host_stream",                                                      \
                                .title = msg::kStreamTitle,                                                  \
                                .skipNotice = msg::kSkippedHostStream,                                       \
                                .measurements = kHostStreamMeasurements})                                    \
    BOARD_TEST(interruptTests, {.key = "INTERRUPTS",                                                         \
                                .phase = "interrupts",                                                       \
                                .title = msg::kPcToDspInterruptsTitle,                                       \
                                .skipNotice = msg::kSkippedInterrupts,                                       \
                                .measurements = kInterruptsMeasurements})                                    \
    BOARD_TEST(internalMemoryTest, {.phase = "internal_memory", .title = msg::kMemoryTestsTitle})            \
    BOARD_TEST(sdramTest, {.key = "SDRAM",                                                                   \
                           .phase = "sdram",                                                                 \
                           .title = msg::kSdramTestTitle,                                                    \
                           .runPrintsTitle = true,                                                           \
                           .skipNotice = msg::kSdramTestSkipped,                                             \
                           .needsSdram = true})                                                              \
    BOARD_TEST(fftTest, {.key = "FFTTIME",                                                                   \
                         .phase = "fft",                                                                     \
                         .title = msg::kFftTitle,                                                            \
                         .skipNotice = msg::kSkippedFft,                                                     \
                         .measurements = kFftMeasurements})                                                  \
    BOARD_TEST(extLinksTest, {.key = "EXTLINKS",                                                             \
                              .phase = "ext_links",                                                          \
                              .title = msg::kExtLinksTitle,                                                  \
                              .skipNotice = msg::kSkippedExtLinks})                                          \
    BOARD_TEST(pldInterfaceTest,                                                                             \
               {.key = "PLD", .phase = "pld", .title = msg::kPldTitle, .skipNotice = msg::kSkippedPld})

#define KTR_BOARD_TEST_ROW(function, ...) BoardTest __VA_ARGS__,
inline constexpr BoardTest kBoardTests[] = {KTR_BOARD_TESTS(KTR_BOARD_TEST_ROW)};
#undef KTR_BOARD_TEST_ROW
inline constexpr size_t kBoardTestCount = std::size(kBoardTests);

// The row of the test whose phase is `phase`; kBoardTestCount when none's is.
constexpr size_t boardTestRow(std::string_view phase) {
    size_t row = 0;
    while (row < kBoardTestCount && phase != kBoardTests[row].phase) ++row;
    return row;
}

// The phases of a run's record before its tests: the board opened and
// identified, then its configuration checked.
inline constexpr const char* kPhasesBeforeTests[] = {"identification", "configuration"};

#endif
