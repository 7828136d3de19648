/*
 * Turns a run's enums into fixed words and works out its overall result from its phases. settle()
 * walks the phases in order, takes the first that failed or is missing, and has first_failure_of()
 * describe it, which in turn calls limit_failure() for a measurement. Only then does it weigh the
 * verdict and the end of the run, so phases, verdict and end must be filled in before the call.
 * The two name lists are built from shared tables on first use and kept for the life of the
 * program.
 */
#include "record/record.h"

#include <cmath>

#include "record/catalogue.h"
#include "record/number_text.h"

namespace record {

const char* name_of(Outcome o) {
    switch (o) {
        case Outcome::pass:
            return "PASS";
        case Outcome::fail:
            return "FAIL";
        case Outcome::aborted:
            break;
    }
    return "ABORTED";
}

const char* name_of(PhaseOutcome o) {
    switch (o) {
        case PhaseOutcome::pass:
            return "PASS";
        case PhaseOutcome::fail:
            return "FAIL";
        case PhaseOutcome::skip:
            return "SKIP";
        case PhaseOutcome::not_reached:
            return "NOT_REACHED";
        case PhaseOutcome::missing:
            return "MISSING";
        case PhaseOutcome::aborted:
            break;
    }
    return "ABORTED";
}

const char* name_of(VerdictKind v) {
    switch (v) {
        case VerdictKind::success:
            return "success";
        case VerdictKind::errors:
            return "errors";
        case VerdictKind::none:
            break;
    }
    return "none";
}

const char* name_of(EndKind e) {
    switch (e) {
        case EndKind::verdict:
            return "verdict";
        case EndKind::failure:
            return "failure";
        case EndKind::interrupted:
            return "interrupted";
        case EndKind::cut:
            return "cut";
        case EndKind::unknown:
            break;
    }
    // An unknown end gives an empty string, not a null pointer, so the result can go straight into
    // a std::string.
    return "";
}

// A measurement that failed its limits, as a sentence's part:
// "fft_cycles = 11504 cycles, above its max 11000".
std::string limit_failure(const Measurement& m) {
    // Must come first: such a measurement holds NaN as its value, which would otherwise be printed
    // as if it had been read.
    if (!m.not_measured.empty()) return m.name + " not measured: " + m.not_measured;
    std::string s = m.name + " = " + number_text(m.value) + (m.units.empty() ? "" : " " + m.units);
    // NaN compares false with both bounds, so without this test it would end up as "outside its
    // limits".
    if (std::isnan(m.value)) return s + ", no number";
    if (m.min && m.value < *m.min) return s + ", below its min " + number_text(*m.min);
    if (m.max && m.value > *m.max) return s + ", above its max " + number_text(*m.max);
    return s + ", outside its limits";
}

// A phase's first failure: its first error line (a heading that ends in
// ':' with its detail, the next line of the same log), else its first
// measurement that failed its limits, else why it is missing.
std::string first_failure_of(const Phase& p) {
    if (!p.errors.empty()) {
        const LogLine& first = p.errors.front();
        // Trailing blanks are skipped, so a heading such as "Bad data: " still counts as ending in
        // ':'.
        const size_t end = first.text.find_last_not_of(" \t");
        if (end != std::string::npos && first.text[end] == ':' && p.errors.size() > 1) {
            const LogLine& next = p.errors[1];
            if (next.where.log == first.where.log && next.where.line == first.where.line + 1) {
                const size_t begin = next.text.find_first_not_of(' ');
                return first.text.substr(0, end + 1) + " " +
                       (begin == std::string::npos ? next.text : next.text.substr(begin));
            }
        }
        return first.text;
    }
    // An unset within_limits means no limit was applied, which is not a failure.
    for (const Measurement& m : p.measurements)
        if (m.within_limits && !*m.within_limits) return limit_failure(m);
    if (p.result == PhaseOutcome::missing)
        return "no line of it in either log" + (p.reason.empty() ? "" : ": " + p.reason);
    return "the phase failed";
}

void settle(RunRecord& r) {
    // Cleared first because settle() runs again after limits are applied, and text from the
    // earlier pass must not survive.
    r.failing_phase.clear();
    r.first_failure.clear();
    for (const Phase& p : r.phases)
        if (p.result == PhaseOutcome::fail || p.result == PhaseOutcome::missing) {
            r.failing_phase = p.name;
            r.first_failure = first_failure_of(p);
            break;
        }
    const bool failed =
        !r.failing_phase.empty() || r.verdict == VerdictKind::errors || r.end == EndKind::failure;
    // Reached with no text when the failure comes from the verdict or the end alone; failing_phase
    // then stays empty.
    if (failed && r.first_failure.empty())
        r.first_failure = r.verdict == VerdictKind::errors
                              ? "the error verdict (" + std::to_string(r.error_count.value_or(0)) +
                                    " errors), but no phase holds an error line"
                              : "the utility ended the run on a failure";
    // Failure outranks abortion: a run without a verdict is FAIL if a phase failed before it
    // stopped, and ABORTED otherwise.
    r.result = failed ? Outcome::fail : r.verdict == VerdictKind::none ? Outcome::aborted : Outcome::pass;
}

const std::vector<std::string>& phase_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        // Relies on the PhaseId values running from 0 to ph_count - 1 without gaps, in run order.
        for (int ph = 0; ph < ph_count; ++ph) all.emplace_back(phase_name(static_cast<PhaseId>(ph)));
        return all;
    }();
    return names;
}

const std::vector<MeasurementKind>& measurement_names() {
    static const std::vector<MeasurementKind> kinds = [] {
        // Those of the phases before the tests, then each test's (its row
        // of kBoardTests).
        std::vector<MeasurementKind> all = {
            {"dsp_clock_mhz", "MHz", "identification"},
            {"sdram_size", "words", "configuration"},
        };
        // Rows are appended in table order, so the order of kBoardTests decides the order of this
        // list.
        for (const BoardTest& test : kBoardTests)
            for (const MeasurementName& m : test.measurements) all.push_back({m.name, m.units, test.phase});
        return all;
    }();
    return kinds;
}

}  // namespace record
