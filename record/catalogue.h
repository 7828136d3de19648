// The utility's messages (messages/messages.h) as matchers of log lines.
//
// Each message's printf format is compiled into pieces, one per text
// between its line feeds; a log line is a run of such pieces, one after
// the other (a rate heading and its rate, the passes of a memory test, a
// link pair and its result).  A piece's conversions (%d %X %08X %f %s ...)
// match what printf makes of them and hand back their text.  Each message
// is tagged with what it means for the record: the phase it belongs to,
// whether it is an error line, a phase's title or skip notice, a verdict,
// a measurement.
#ifndef RECORD_CATALOGUE_H
#define RECORD_CATALOGUE_H

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "messages/board_tests.h"

namespace record {

// The phases of a record, in run order: those before the board's tests,
// then one for each row of kBoardTests (messages/board_tests.h), whose
// `phase` spells its name (phase_names()).  The reader names the phases it
// or tags messages with; the assert below keeps those names on their rows.
// A row's phase needs no name here to be a phase of every record.
enum PhaseId : int8_t {
    ph_none = -1,
    ph_identification,
    ph_configuration,
    ph_host_exchange,
    ph_host_stream,
    ph_interrupts,
    ph_internal_memory,
    ph_sdram,
    ph_fft,
    ph_ext_links,
    ph_pld,
};
inline constexpr int kFirstTestPhase = static_cast<int>(std::size(kPhasesBeforeTests));
inline constexpr int ph_count = kFirstTestPhase + static_cast<int>(kBoardTestCount);

// The name of a phase, as a record spells it.
constexpr std::string_view phase_name(PhaseId ph) {
    return ph < kFirstTestPhase ? kPhasesBeforeTests[ph] : kBoardTests[ph - kFirstTestPhase].phase;
}
static_assert(phase_name(ph_identification) == "identification" &&
              phase_name(ph_configuration) == "configuration" &&
              phase_name(ph_host_exchange) == "host_exchange" &&
              phase_name(ph_host_stream) == "host_stream" && phase_name(ph_interrupts) == "interrupts" &&
              phase_name(ph_internal_memory) == "internal_memory" && phase_name(ph_sdram) == "sdram" &&
              phase_name(ph_fft) == "fft" && phase_name(ph_ext_links) == "ext_links" &&
              phase_name(ph_pld) == "pld");

// What a message means for the record.
enum class Meaning : uint8_t {
    plain,              // recognised, nothing to take from it
    date,               // the header's date: day, month, year
    time,               // the header's time: hour, minute, second
    log_warning,        // a message could not be written to a log
    selection_warning,  // the selection file could not be read: counts for the test asked next
    phase_start,        // a phase's title
    skip,               // a phase's skip notice
    verdict_pass,
    verdict_fail,  // the error count
    board_title,   // "<name> v.<version>"
    serial,
    pld_version,
    bus_device,
    controller_addresses,
    device_addresses,
    irq_line,
    dsp_clock,
    dpram_layout,
    sdram_absent,
    sdram_size,
    sdram_control,
    sdram_speed,
    rate_heading,     // names the rate that follows (`measure`)
    rate,             // the rate of the last heading
    measurement,      // its first conversion is the value of `measure` (units: its test's row)
    signals,          // an interrupt test's result: the count in its text, (the IRQ line)
    fft_done,         // cycles, microseconds
    fft_cycles_over,  // cycles
    fatal,            // an error line after which the utility ends the run (no verdict follows)
};

struct Message {
    const char* format;  // as messages.h defines it (Windows-1251)
    Meaning what = Meaning::plain;
    PhaseId phase = ph_none;        // ph_none: the phase the log is in
    bool error = false;             // an error line of its phase
    const char* measure = nullptr;  // rate_heading, measurement, signals: the measurement's name
};

// Every message of messages/messages.h with its meaning.
const std::vector<Message>& messages();

// The texts of a piece's conversions (views into the line), held in place:
// no message has more than kMaxFields conversions between two line feeds.
class FieldList {
public:
    static constexpr size_t kMaxFields = 8;
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::string_view operator[](size_t i) const { return views_[i]; }
    const std::string_view* begin() const { return views_.data(); }
    const std::string_view* end() const { return views_.data() + count_; }
    void push_back(std::string_view v) { views_[count_++] = v; }
    void resize(size_t n) { count_ = n; }
    void clear() { count_ = 0; }

private:
    std::array<std::string_view, kMaxFields> views_{};
    size_t count_ = 0;
};

// One match of a piece in a line: which message, and the texts of its
// conversions.
struct PieceMatch {
    int message = -1;
    int piece = 0;              // which text between line feeds of the format
    size_t begin = 0, end = 0;  // where it stands in the line
    FieldList fields;
};

// A line split into the pieces of messages that make it up; false when no
// run of pieces covers the whole line.
bool match_line(std::string_view line, std::vector<PieceMatch>& out);

// The first decimal number in a text (the count of an interrupt test's
// result), or -1.
long first_number(std::string_view text);

}  // namespace record

#endif
