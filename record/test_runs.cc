#include "record/test_runs.h"

#include <stdexcept>

namespace record::test_runs {

run_record healthy(const std::string& serial, std::optional<int> board, const std::string& start) {
    run_record r;
    r.dut_id = serial;
    r.start_time = start;
    r.board_number = board;
    r.result = outcome::pass;
    r.error_count = 0;
    r.board = {{"name", "KTR620"}, {"serial", serial}, {"dsp_clock_mhz", "100"}};
    r.configuration = {{"dpram", "640 words"}, {"sdram_size", "8388608 words"}};
    for (const std::string& name : phase_names()) {
        phase p;
        p.name = name;
        p.result = phase_outcome::pass;
        r.phases.push_back(p);
    }
    double value = 10;
    for (const measurement_kind& k : measurement_names()) {
        measurement m;
        m.name = k.name;
        m.units = k.units;
        m.value = value;
        value += 1.25;
        phase_of(r, k.phase).measurements.push_back(m);
    }
    const std::string log = board ? std::to_string(*board) : std::string("ol");
    r.protocol = {"runs/" + serial + "/protoc" + log + ".log", true, "CRLF"};
    r.screen = {"runs/" + serial + "/screen" + log + ".log", true, "CRLF"};
    return r;
}

phase& phase_of(run_record& r, const std::string& name) {
    for (phase& p : r.phases)
        if (p.name == name) return p;
    throw std::logic_error("no phase " + name + " in the test's record");
}

void fail(run_record& r, const std::string& name, const std::vector<std::string>& lines) {
    phase& p = phase_of(r, name);
    p.result = phase_outcome::fail;
    int line = 40;
    for (const std::string& text : lines) p.errors.push_back({text, {"screen", line++}});
    r.result = outcome::fail;
    r.error_count = r.error_count.value_or(0) + static_cast<int>(lines.size());
}

void abort_at(run_record& r, const std::string& name, bool under_way) {
    bool after = false;
    for (phase& p : r.phases) {
        if (p.name == name) {
            p.result = under_way ? phase_outcome::aborted : phase_outcome::not_reached;
            p.measurements.clear();
            after = true;
        } else if (after) {
            p.result = phase_outcome::not_reached;
            p.measurements.clear();
        }
    }
    r.result = outcome::aborted;
    r.error_count.reset();
}

}  // namespace record::test_runs
