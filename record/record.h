// A run's record: what a run of ktr620test was, read back from its two logs.
//
// Ordinary modern C++ (snake_case), no dependency beyond the standard
// library, so that every part of ktr620record (reader, JSON, JUnit, limits,
// summary) and its tests can share it.
#ifndef RECORD_RECORD_H
#define RECORD_RECORD_H

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace record {

// The run as a whole: PASS with the success verdict, FAIL with the error
// verdict or a measurement outside its limits, ABORTED without a verdict
// (Ctrl-C, a fatal failure, a log cut short).
enum class outcome { pass, fail, aborted };

// One phase: PASS, FAIL (an error line, or a measurement outside its
// limits), SKIP (switched off by the selection file, or not applicable:
// no SDRAM fitted), NOT_REACHED (the run ended before it), ABORTED (the run
// ended while it was under way).
enum class phase_outcome { pass, fail, skip, not_reached, aborted };

const char* name_of(outcome o);        // "PASS", "FAIL", "ABORTED"
const char* name_of(phase_outcome o);  // "PASS", "FAIL", "SKIP", "NOT_REACHED", "ABORTED"

// The ten phases' names, in run order.
const std::vector<std::string>& phase_names();

// Every measurement a record may hold, in the order of a run: its name,
// its units and the phase it belongs to.
struct measurement_kind {
    std::string name, units, phase;
};
const std::vector<measurement_kind>& measurement_names();

// Where a line stands: which log and which line of it (1-based).
struct place {
    std::string log;  // "protocol" or "screen"
    int line = 0;
};

// A line of a log as the record keeps it: UTF-8, without its line end.
struct log_line {
    std::string text;
    place where;
};

// A named value read from the logs.  Names are stable: see the list in
// measurement_names() (e.g. "host_port_write" in MB/s, "fft_cycles").
struct measurement {
    std::string name;
    double value = 0;
    std::string units;  // "MB/s", "cycles", "us", "MHz", "words", "signals", "" (a number)
    // Set when limits were applied (limits.h): the bounds and the verdict.
    std::optional<double> min, max;
    std::optional<bool> within_limits;
};

// Phases in run order, with these names:
// identification, configuration, host_exchange, host_stream, interrupts,
// internal_memory, sdram, fft, ext_links, pld.
struct phase {
    std::string name;
    phase_outcome result = phase_outcome::not_reached;
    std::vector<measurement> measurements;
    std::vector<log_line> errors;  // its error lines, from whichever log holds them
};

struct source_file {
    std::string path;  // as given or found; empty when absent
    bool present = false;
    std::string line_ends;  // "LF", "CRLF", "mixed", "none" (no line end at all)
};

struct run_record {
    std::string dut_id;      // the serial number, as printed ("00042")
    std::string start_time;  // ISO 8601 from the header: "2026-12-17T08:05:09"
    std::optional<int>
        board_number;  // from the log's name: 1 for protoc1.log (boards 0 and 1), 2..8, none for protocol.log
    outcome result = outcome::aborted;
    std::optional<int>
        error_count;  // from the error verdict; 0 with the success verdict; none without a verdict
    std::map<std::string, std::string>
        board;  // every identification field: name, version, serial, pld_version, bus, device,
                // controller_memory, controller_io, device_memory, device_io, irq, dsp_clock_mhz
    std::map<std::string, std::string>
        configuration;          // dpram (e.g. "640 words"), sdram_size, sdrcon, sdram_speed
    std::vector<phase> phases;  // all ten, in run order
    source_file protocol, screen;
    std::vector<log_line> unrecognised;  // lines no definition matched: kept, never dropped
    std::vector<std::string> notes;      // e.g. "no screen log beside protoc1.log"
};

}  // namespace record

#endif
