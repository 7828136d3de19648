/*
 * Turns a run's outcomes into the phase, text and countable kind of its failure. failure_of walks
 * the phases once, prefers one that failed or is missing over one that was aborted, and falls back
 * on the run's own result when there is neither. Error lines lose their numbers on the way into
 * the kind, so the same fault with other values gives the same key.
 */
#include "record/run_failure.h"

#include "record/number_text.h"

namespace record {

namespace {

// The text with every run of ASCII letters and digits that holds a digit
// (a number, an address, "1K") as one '#'.
std::string kind_of_text(const std::string& text) {
    // "addr 0x1F:  12 != 7" becomes "addr #: # != #". Bytes outside ASCII are no word characters
    // and pass through one by one, so UTF-8 text stays whole.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto word = [](unsigned char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        };
        if (!word(static_cast<unsigned char>(text[i]))) {
            out += text[i++];
            continue;
        }
        size_t j = i;
        bool digit = false;
        while (j < text.size() && word(static_cast<unsigned char>(text[j])))
            digit |= text[j] >= '0' && text[j] <= '9', ++j;
        if (digit)
            out += '#';
        else
            out.append(text, i, j - i);
        i = j;
    }
    // Runs of spaces as one.
    std::string squeezed;
    for (char c : out)
        if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    return squeezed;
}

// The pointer leads into the phase's own list and is valid only as long as that is.
const Measurement* first_outside(const Phase& p) {
    for (const Measurement& m : p.measurements)
        if (outside_limits(m)) return &m;
    return nullptr;
}

// For a measurement already judged outside. The last return covers a verdict that the stored
// bounds do not bear out; a value equal to a bound is on neither side.
std::string side_of(const Measurement& m) {
    if (m.min && m.value < *m.min) return " below its min";
    if (m.max && m.value > *m.max) return " above its max";
    return " outside its limits";
}

}  // namespace

std::string measurement_text(const Measurement& m) {
    std::string s = m.name + " = " + number_text(m.value);
    if (!m.units.empty()) s += " " + m.units;
    if (m.min || m.max) {
        s += " (limits";
        if (m.min) s += " min " + number_text(*m.min);
        if (m.max) s += " max " + number_text(*m.max);
        s += m.within_limits.value_or(true) ? ", within)" : ", OUTSIDE)";
    }
    return s;
}

std::string first_problem(const Phase& p) {
    return first_failure_of(p);
}

RunFailure failure_of(const RunRecord& r) {
    RunFailure f;
    if (r.result == Outcome::pass) return f;
    // Both are gathered in one pass without a break, since a failed phase wins even when an
    // aborted one comes before it.
    const Phase* failed = nullptr;
    const Phase* under_way = nullptr;
    for (const Phase& p : r.phases) {
        if (!failed && (p.result == PhaseOutcome::fail || p.result == PhaseOutcome::missing)) failed = &p;
        if (!under_way && p.result == PhaseOutcome::aborted) under_way = &p;
    }
    if (failed) {
        f.phase = failed->name;
        f.text = first_problem(*failed);
        // An error line outranks a measurement, and a measurement outranks the bare outcome.
        if (!failed->errors.empty())
            f.kind = f.phase + ": " + kind_of_text(failed->errors.front().text);
        else if (const Measurement* m = first_outside(*failed))
            f.kind = f.phase + ": " + m->name + (m->not_measured.empty() ? side_of(*m) : " not measured");
        else if (failed->result == PhaseOutcome::missing)
            f.kind = f.phase + ": missing";
        else
            f.kind = f.phase + ": failed";
        return f;
    }
    if (under_way) {
        f.phase = under_way->name;
        f.text = under_way->errors.empty() ? "the run ended without a verdict while this phase was under way"
                                           : first_problem(*under_way);
        f.kind = f.phase + ": ended without a verdict";
        return f;
    }
    if (r.result == Outcome::fail) {
        f.text = r.first_failure;
        f.kind = r.end == EndKind::failure ? "ended on a failure" : "error verdict without an error line";
    } else {
        // Each phase reached overwrites the last, so the latest one is named.
        std::string last = "before the first phase";
        for (const Phase& p : r.phases)
            if (p.result != PhaseOutcome::not_reached) last = "after the phase " + p.name;
        f.text = "the run ended " + last + " without a verdict";
        f.kind = "ended without a verdict between phases";
    }
    return f;
}

}  // namespace record
