/*
 * Builds run records in memory. healthy lays out a passed run from what phase_names() and
 * measurement_names() list, and fail or abort_at then alters such a record in place. Phases are
 * found by name in r.phases, so they must be filled in before anything refers to them.
 */
#include "record/test_runs.h"

#include <stdexcept>

namespace record::test_runs {

RunRecord healthy(const std::string& serial, std::optional<int> board, const std::string& start) {
    RunRecord r;
    r.dut_id = serial;
    r.start_time = start;
    r.board_number = board;
    r.result = Outcome::pass;
    r.error_count = 0;
    r.board = {{"name", "KTR620"}, {"serial", serial}, {"dsp_clock_mhz", "100"}};
    r.configuration = {{"dpram", "640 words"}, {"sdram_size", "8388608 words"}};
    for (const std::string& name : phase_names()) {
        Phase p;
        p.name = name;
        p.result = PhaseOutcome::pass;
        r.phases.push_back(p);
    }
    // Values climb by 1.25 from 10 (10, 11.25, 12.5), so no two measurements share one.
    double value = 10;
    for (const MeasurementKind& k : measurement_names()) {
        Measurement m;
        m.name = k.name;
        m.units = k.units;
        m.value = value;
        value += 1.25;
        phase_of(r, k.phase).measurements.push_back(m);
    }
    // Board 1 gives protoc1.log; no board gives protocol.log.
    const std::string log = board ? std::to_string(*board) : std::string("ol");
    r.protocol = {"runs/" + serial + "/protoc" + log + ".log", true, "CRLF"};
    r.screen = {"runs/" + serial + "/screen" + log + ".log", true, "CRLF"};
    return r;
}

Phase& phase_of(RunRecord& r, const std::string& name) {
    for (Phase& p : r.phases)
        if (p.name == name) return p;
    throw std::logic_error("no phase " + name + " in the test's record");
}

void fail(RunRecord& r, const std::string& name, const std::vector<std::string>& lines) {
    Phase& p = phase_of(r, name);
    p.result = PhaseOutcome::fail;
    int line = 40;
    for (const std::string& text : lines) p.errors.push_back({text, {"screen", line++}});
    r.result = Outcome::fail;
    // The count may be empty, as after abort_at, and then starts from 0; repeated calls add up.
    r.error_count = r.error_count.value_or(0) + static_cast<int>(lines.size());
}

// Phases before the named one keep their results. A name that matches none changes no phase, yet
// the run still becomes aborted.
void abort_at(RunRecord& r, const std::string& name, bool under_way) {
    bool after = false;
    for (Phase& p : r.phases) {
        if (p.name == name) {
            p.result = under_way ? PhaseOutcome::aborted : PhaseOutcome::not_reached;
            p.measurements.clear();
            after = true;
        } else if (after) {
            p.result = PhaseOutcome::not_reached;
            p.measurements.clear();
        }
    }
    r.result = Outcome::aborted;
    r.error_count.reset();
}

}  // namespace record::test_runs
