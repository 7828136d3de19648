// Runs' records as JUnit XML (pugixml writes each run's suite; the text is
// first made such that XML 1.0 can carry it, see xml_text.h).
//
// How a phase's outcome shows in Jenkins and GitLab:
//   PASS         a passed test case; its measurements in <system-out>.
//   FAIL         <failure>: the message is its first error line (a
//                heading with its detail from the next line, see
//                first_problem) or the first measurement outside its
//                limits, the text all of them with the log and line each
//                came from.
//   SKIP         <skipped> "switched off ...": the operator chose it.
//   ABORTED      <error>: the run ended while the phase was under way
//                (Ctrl-C, a fatal failure, a log cut short).  An error, not
//                a failure: the board was not found faulty, the test
//                itself did not finish; both CI servers show it red, so
//                the run cannot pass unnoticed.
//   NOT_REACHED  <skipped> "not reached ...": the phase never ran, so it
//                neither passed nor failed; counting it as an error too
//                would report one interruption as several.
// A run whose verdict no phase explains (a run without a verdict in which
// no phase was under way, a log cut between two phases; an error verdict
// with no error line found) gets an eleventh test case, "verdict", that
// carries the <error> or <failure>, so that a suite is never green for a
// run that did not pass.
#include "record/junit.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "record/number_text.h"
#include "record/run_failure.h"
#include "record/xml_text.h"

namespace record {

namespace {

// "board 1, serial 00042, 2026-12-17 08:05:09": a board tested again has
// a suite for each run.
std::string suite_name(const RunRecord& r) {
    std::string name;
    if (r.board_number) name = "board " + std::to_string(*r.board_number) + ", ";
    name += "serial " + (r.dut_id.empty() ? std::string("unknown") : r.dut_id);
    std::string start = r.start_time;
    if (start.size() > 10 && start[10] == 'T') start[10] = ' ';
    return name + ", " + (start.empty() ? std::string("no start time") : start);
}

// Jenkins splits a class name at its last dot into package and class:
// ktr620test.board_1.serial_00042 / run_2026-12-17_08-05-09, so that the
// runs of one board stand apart, each under the board.
std::string class_name(const RunRecord& r) {
    std::string name = "ktr620test";
    if (r.board_number) name += ".board_" + std::to_string(*r.board_number);
    std::string serial = r.dut_id.empty() ? std::string("unknown") : r.dut_id;
    std::string run = r.start_time.empty() ? std::string("no_start_time") : r.start_time;
    for (std::string* part : {&serial, &run})
        for (char& c : *part)
            if (c == '.' || c == ' ') c = '_';
    for (char& c : run)
        if (c == 'T' || c == ':') c = c == 'T' ? '_' : '-';
    return name + ".serial_" + serial + ".run_" + run;
}

void set(pugi::xml_node node, const char* attribute, std::string_view value) {
    node.append_attribute(attribute).set_value(xml_text(value).c_str());
}

void set(pugi::xml_node node, const char* attribute, size_t value) {
    node.append_attribute(attribute).set_value(std::to_string(value).c_str());
}

void text(pugi::xml_node node, std::string_view value) {
    node.append_child(pugi::node_pcdata).set_value(xml_text(value).c_str());
}

std::string where(const LogLine& l) {
    return l.where.log + " log, line " + std::to_string(l.where.line) + ": ";
}

// The text of a <failure> or <error>: every error line with its place, then
// every measurement outside its limits.
std::string problems(const Phase& p) {
    std::string s;
    for (const LogLine& l : p.errors) s += where(l) + l.text + "\n";
    for (const Measurement& m : p.measurements)
        if (outside_limits(m)) s += measurement_text(m) + "\n";
    return s;
}

struct Counts {
    size_t tests = 0, failures = 0, errors = 0, skipped = 0;
    void operator+=(const Counts& o) {
        tests += o.tests, failures += o.failures, errors += o.errors, skipped += o.skipped;
    }
};

Counts write_phase(pugi::xml_node suite, const RunRecord& r, const Phase& p) {
    Counts c;
    c.tests = 1;
    pugi::xml_node tc = suite.append_child("testcase");
    set(tc, "name", p.name);
    set(tc, "classname", class_name(r));
    switch (p.result) {
        case PhaseOutcome::pass:
            break;
        case PhaseOutcome::fail: {
            pugi::xml_node f = tc.append_child("failure");
            set(f, "type", "FAIL");
            set(f, "message", first_problem(p));
            text(f, problems(p));
            ++c.failures;
            break;
        }
        case PhaseOutcome::skip:
            set(tc.append_child("skipped"), "message",
                "switched off by the selection file, or not applicable to this board");
            ++c.skipped;
            break;
        case PhaseOutcome::not_reached:
            set(tc.append_child("skipped"), "message", "not reached: the run ended before this phase");
            ++c.skipped;
            break;
        case PhaseOutcome::missing: {
            pugi::xml_node f = tc.append_child("failure");
            set(f, "type", "MISSING");
            set(f, "message", "no line of this phase in either log: " + p.reason);
            ++c.failures;
            break;
        }
        case PhaseOutcome::aborted: {
            pugi::xml_node e = tc.append_child("error");
            set(e, "type", "ABORTED");
            set(e, "message",
                "the run ended while this phase was under way, without a verdict "
                "(Ctrl-C, a fatal failure or a log cut short)");
            const std::string detail = problems(p);
            if (!detail.empty()) text(e, detail);
            ++c.errors;
            break;
        }
    }
    if (!p.measurements.empty()) {
        std::string out;
        for (const Measurement& m : p.measurements) out += measurement_text(m) + "\n";
        text(tc.append_child("system-out"), out);
    }
    return c;
}

// The eleventh test case when no phase explains the run's verdict.
Counts write_verdict(pugi::xml_node suite, const RunRecord& r, const Counts& phases) {
    Counts c;
    if (r.result == Outcome::pass || phases.failures + phases.errors > 0) return c;
    c.tests = 1;
    pugi::xml_node tc = suite.append_child("testcase");
    set(tc, "name", "verdict");
    set(tc, "classname", class_name(r));
    if (r.result == Outcome::aborted) {
        std::string last = "before the first phase";
        for (const Phase& p : r.phases)
            if (p.result != PhaseOutcome::not_reached) last = "after the phase " + p.name;
        pugi::xml_node e = tc.append_child("error");
        set(e, "type", "ABORTED");
        set(e, "message",
            "the run ended " + last + " without a verdict (Ctrl-C, a fatal failure or a log cut short)");
        ++c.errors;
    } else {
        pugi::xml_node f = tc.append_child("failure");
        set(f, "type", "FAIL");
        set(f, "message",
            "the run ended with its error verdict (" +
                (r.error_count ? std::to_string(*r.error_count) : std::string("?")) +
                " errors), but no phase holds an error line");
        ++c.failures;
    }
    return c;
}

void property(pugi::xml_node properties, std::string_view name, std::string_view value) {
    pugi::xml_node p = properties.append_child("property");
    set(p, "name", name);
    set(p, "value", value);
}

std::string source_text(const SourceFile& s) {
    if (!s.present) return s.path.empty() ? "absent" : s.path + " (absent)";
    return s.path + " (" + s.line_ends + ")";
}

Counts write_run(pugi::xml_node suites, const RunRecord& r, const std::string& name, size_t id) {
    pugi::xml_node suite = suites.append_child("testsuite");
    set(suite, "name", name);
    // The counts go here once known; attributes keep their order.
    pugi::xml_attribute tests = suite.append_attribute("tests");
    pugi::xml_attribute failures = suite.append_attribute("failures");
    pugi::xml_attribute errors = suite.append_attribute("errors");
    pugi::xml_attribute skipped = suite.append_attribute("skipped");
    set(suite, "id", id);
    if (!r.start_time.empty()) set(suite, "timestamp", r.start_time);

    pugi::xml_node properties = suite.append_child("properties");
    property(properties, "dut_id", r.dut_id);
    property(properties, "outcome", name_of(r.result));
    property(properties, "error_count", r.error_count ? std::to_string(*r.error_count) : std::string("none"));
    for (const auto& [name, value] : r.board) property(properties, "board." + name, value);
    for (const auto& [name, value] : r.configuration) property(properties, "configuration." + name, value);
    property(properties, "source.protocol", source_text(r.protocol));
    property(properties, "source.screen", source_text(r.screen));

    Counts c;
    for (const Phase& p : r.phases) c += write_phase(suite, r, p);
    c += write_verdict(suite, r, c);

    if (!r.notes.empty() || !r.unrecognised.empty()) {
        std::string out;
        for (const std::string& n : r.notes) out += "note: " + n + "\n";
        if (!r.unrecognised.empty()) out += "lines not recognised:\n";
        for (const LogLine& l : r.unrecognised) out += where(l) + l.text + "\n";
        text(suite.append_child("system-out"), out);
    }

    tests.set_value(std::to_string(c.tests).c_str());
    failures.set_value(std::to_string(c.failures).c_str());
    errors.set_value(std::to_string(c.errors).c_str());
    skipped.set_value(std::to_string(c.skipped).c_str());
    return c;
}

// The head's room for the totals: enough for three counts of 20 digits.
constexpr size_t totals_room = 96;

std::string totals_text(size_t tests, size_t failures, size_t errors) {
    return " tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
           "\" errors=\"" + std::to_string(errors) + "\"";
}

}  // namespace

void JunitWriter::head() {
    head_written_ = true;
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"ktr620test\"";
    if (go_back_) totals_at_ = out_.tellp();
    if (totals_at_ != std::streampos(-1)) out_ << std::string(totals_room, ' ');
    out_ << ">\n";
}

void JunitWriter::add(const RunRecord& r) {
    if (!head_written_) head();
    std::string name = suite_name(r);
    const size_t seen = ++names_[name];
    if (seen > 1) name += " (" + std::to_string(seen) + ")";  // the same run's logs given twice
    pugi::xml_document doc;
    const Counts c = write_run(doc, r, name, runs_++);
    tests_ += c.tests, failures_ += c.failures, errors_ += c.errors;
    doc.first_child().print(out_, "  ", pugi::format_indent, pugi::encoding_utf8, 1);
}

void JunitWriter::finish() {
    if (!head_written_) head();
    out_ << "</testsuites>\n";
    if (totals_at_ == std::streampos(-1)) return;
    const std::streampos end = out_.tellp();
    out_.seekp(totals_at_);
    std::string totals = totals_text(tests_, failures_, errors_);
    totals.resize(std::max(totals.size(), totals_room), ' ');
    out_ << totals;
    out_.seekp(end);
}

void write_junit(const std::vector<RunRecord>& runs, std::ostream& out) {
    JunitWriter w(out);
    for (const RunRecord& r : runs) w.add(r);
    w.finish();
}

}  // namespace record
