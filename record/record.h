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

// The run as a whole: FAIL when any phase failed (an error line, whatever
// the utility's verdict counted; a measurement outside its limits or not
// measured; a phase missing from a run that has its verdict), when the
// utility's verdict counts errors and when the utility ended the run on a
// failure; else ABORTED when the run was interrupted or its log cut short;
// else PASS (the success verdict, every phase accounted for).
enum class Outcome { pass, fail, aborted };

// One phase: PASS, FAIL (an error line, or a measurement outside its
// limits or not measured), SKIP (switched off by the selection file, or not
// applicable: no SDRAM fitted, as the logs say), NOT_REACHED (the run ended
// before it), ABORTED (the run ended while it was under way), MISSING (the
// run went past it, but neither log holds a line of it or says why).
enum class PhaseOutcome { pass, fail, skip, not_reached, aborted, missing };

// The utility's own verdict, as the protocol log holds it.
enum class VerdictKind { none, success, errors };

// How the run ended, where the logs tell: with its verdict; on a failure
// the utility ends a run on (a fatal check, a program it cannot load, a
// start-up failure); interrupted (Ctrl-C or a killed run: the logs end
// after a whole message, so a log cut there looks the same); cut (a log
// ends inside a message, holds less than the other log, or only a part of
// its header).
enum class EndKind { unknown, verdict, failure, interrupted, cut };

const char* name_of(Outcome o);       // "PASS", "FAIL", "ABORTED"
const char* name_of(PhaseOutcome o);  // "PASS", "FAIL", "SKIP", "NOT_REACHED", "ABORTED", "MISSING"
const char* name_of(VerdictKind v);   // "success", "errors", "none"
const char* name_of(EndKind e);       // "verdict", "failure", "interrupted", "cut"; "" for unknown

// The ten phases' names, in run order.
const std::vector<std::string>& phase_names();

// Every measurement a record may hold, in the order of a run: its name,
// its units and the phase it belongs to.
struct MeasurementKind {
    std::string name, units, phase;
};
const std::vector<MeasurementKind>& measurement_names();

// Where a line stands: which log and which line of it (1-based).
struct Place {
    std::string log;  // "protocol" or "screen"
    int line = 0;
};

// A line of a log as the record keeps it: UTF-8, without its line end.
struct LogLine {
    std::string text;
    Place where;
};

// A named value read from the logs.  Names are stable: see the list in
// measurement_names() (e.g. "host_port_write" in MB/s, "fft_cycles").
struct Measurement {
    std::string name;
    double value = 0;
    std::string units;  // "MB/s", "cycles", "us", "MHz", "words", "signals", "" (a number)
    // Set when limits were applied (limits.h): the bounds and the verdict.
    std::optional<double> min, max;
    std::optional<bool> within_limits;
    // Set when a limit names a measurement the run lacks: value NaN,
    // within_limits false, and why it is missing ("the phase failed", ...).
    std::string not_measured;
};

// Phases in run order, with these names:
// identification, configuration, host_exchange, host_stream, interrupts,
// internal_memory, sdram, fft, ext_links, pld.
struct Phase {
    std::string name;
    PhaseOutcome result = PhaseOutcome::not_reached;
    std::vector<Measurement> measurements;
    std::vector<LogLine> errors;  // its error lines, from whichever log holds them
    std::string reason;           // why it is SKIP or MISSING, as the logs tell ("" otherwise)
};

struct SourceFile {
    std::string path;  // as given or found; empty when absent
    bool present = false;
    std::string line_ends;  // "LF", "CRLF", "mixed", "none" (no line end at all)
};

struct RunRecord {
    std::string dut_id;      // the serial number, as printed ("00042")
    std::string start_time;  // ISO 8601 from the header: "2026-12-17T08:05:09"
    std::optional<int>
        board_number;  // from the log's name: 1 for protoc1.log (boards 0 and 1), 2..8, none for protocol.log
    // The board numbers (-B) that name these logs: {0, 1} for protoc1.log
    // (the logs cannot tell 0 from 1), {N} for protocN.log, empty for
    // protocol.log (any other number) and a log named otherwise.
    std::vector<int> board_numbers;
    Outcome result = Outcome::aborted;
    VerdictKind verdict = VerdictKind::none;
    EndKind end = EndKind::unknown;
    // The first phase in run order that failed, and the first thing it
    // failed on: an error line (with its detail line where it is a heading
    // ending in ':'), a measurement outside its limits or not measured, a
    // missing phase; or why the run failed without a failing phase.  Empty
    // when the run did not fail.
    std::string failing_phase, first_failure;
    std::optional<int>
        error_count;  // from the error verdict; 0 with the success verdict; none without a verdict
    std::map<std::string, std::string>
        board;  // every identification field: name, version, serial, pld_version, bus, device,
                // controller_memory, controller_io, device_memory, device_io, irq, dsp_clock_mhz
    std::map<std::string, std::string>
        configuration;          // dpram (e.g. "640 words"), sdram_size, sdrcon, sdram_speed
    std::vector<Phase> phases;  // all ten, in run order
    SourceFile protocol, screen;
    std::vector<LogLine> unrecognised;  // lines no definition matched: kept, never dropped
    std::vector<std::string> notes;     // e.g. "no screen log beside protoc1.log"
};

// Sets the run's outcome, failing phase and first failure from its
// phases, verdict and end (the reader calls it, and apply_limits again).
void settle(RunRecord& r);

// A phase's first failure: its first error line (a heading that ends in
// ':' with its detail, the next line of the same log), else its first
// measurement that failed its limits ("fft_cycles = 11504 cycles, above its
// max 11000", or "... not measured: why"), else why it is missing.
std::string first_failure_of(const Phase& p);
std::string limit_failure(const Measurement& m);

}  // namespace record

#endif
