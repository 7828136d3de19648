// Runs' records as JUnit XML (pugixml writes it; the text is first made
// such that XML 1.0 can carry it, see xml_text.h).
//
// How a phase's outcome shows in Jenkins and GitLab:
//   PASS         a passed test case; its measurements in <system-out>.
//   FAIL         <failure>: the message is its first error line (or the
//                first measurement outside its limits), the text all of
//                them with the log and line each came from.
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

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "record/number_text.h"
#include "record/xml_text.h"

namespace record {

namespace {

std::string suite_name(const run_record& r) {
    std::string name;
    if (r.board_number) name = "board " + std::to_string(*r.board_number) + ", ";
    return name + "serial " + (r.dut_id.empty() ? std::string("unknown") : r.dut_id);
}

// Jenkins splits a class name at its last dot into package and class:
// ktr620test.board_1 / serial_00042.
std::string class_name(const run_record& r) {
    std::string name = "ktr620test";
    if (r.board_number) name += ".board_" + std::to_string(*r.board_number);
    std::string serial = r.dut_id.empty() ? std::string("unknown") : r.dut_id;
    for (char& c : serial)
        if (c == '.' || c == ' ') c = '_';
    return name + ".serial_" + serial;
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

std::string where(const log_line& l) {
    return l.where.log + " log, line " + std::to_string(l.where.line) + ": ";
}

std::string measurement_text(const measurement& m) {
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

bool outside(const measurement& m) {
    return m.within_limits && !*m.within_limits;
}

// The text of a <failure> or <error>: every error line with its place, then
// every measurement outside its limits.
std::string problems(const phase& p) {
    std::string s;
    for (const log_line& l : p.errors) s += where(l) + l.text + "\n";
    for (const measurement& m : p.measurements)
        if (outside(m)) s += measurement_text(m) + "\n";
    return s;
}

std::string first_problem(const phase& p) {
    if (!p.errors.empty()) return p.errors.front().text;
    for (const measurement& m : p.measurements)
        if (outside(m)) return measurement_text(m);
    return "the phase failed";
}

struct counts {
    size_t tests = 0, failures = 0, errors = 0, skipped = 0;
    void operator+=(const counts& o) {
        tests += o.tests, failures += o.failures, errors += o.errors, skipped += o.skipped;
    }
};

counts write_phase(pugi::xml_node suite, const run_record& r, const phase& p) {
    counts c;
    c.tests = 1;
    pugi::xml_node tc = suite.append_child("testcase");
    set(tc, "name", p.name);
    set(tc, "classname", class_name(r));
    switch (p.result) {
        case phase_outcome::pass:
            break;
        case phase_outcome::fail: {
            pugi::xml_node f = tc.append_child("failure");
            set(f, "type", "FAIL");
            set(f, "message", first_problem(p));
            text(f, problems(p));
            ++c.failures;
            break;
        }
        case phase_outcome::skip:
            set(tc.append_child("skipped"), "message",
                "switched off by the selection file, or not applicable to this board");
            ++c.skipped;
            break;
        case phase_outcome::not_reached:
            set(tc.append_child("skipped"), "message", "not reached: the run ended before this phase");
            ++c.skipped;
            break;
        case phase_outcome::missing: {
            pugi::xml_node f = tc.append_child("failure");
            set(f, "type", "MISSING");
            set(f, "message", "no line of this phase in either log: " + p.reason);
            ++c.failures;
            break;
        }
        case phase_outcome::aborted: {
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
        for (const measurement& m : p.measurements) out += measurement_text(m) + "\n";
        text(tc.append_child("system-out"), out);
    }
    return c;
}

// The eleventh test case when no phase explains the run's verdict.
counts write_verdict(pugi::xml_node suite, const run_record& r, const counts& phases) {
    counts c;
    if (r.result == outcome::pass || phases.failures + phases.errors > 0) return c;
    c.tests = 1;
    pugi::xml_node tc = suite.append_child("testcase");
    set(tc, "name", "verdict");
    set(tc, "classname", class_name(r));
    if (r.result == outcome::aborted) {
        std::string last = "before the first phase";
        for (const phase& p : r.phases)
            if (p.result != phase_outcome::not_reached) last = "after the phase " + p.name;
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

std::string source_text(const source_file& s) {
    if (!s.present) return s.path.empty() ? "absent" : s.path + " (absent)";
    return s.path + " (" + s.line_ends + ")";
}

counts write_run(pugi::xml_node suites, const run_record& r, size_t id) {
    pugi::xml_node suite = suites.append_child("testsuite");
    set(suite, "name", suite_name(r));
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

    counts c;
    for (const phase& p : r.phases) c += write_phase(suite, r, p);
    c += write_verdict(suite, r, c);

    if (!r.notes.empty() || !r.unrecognised.empty()) {
        std::string out;
        for (const std::string& n : r.notes) out += "note: " + n + "\n";
        if (!r.unrecognised.empty()) out += "lines not recognised:\n";
        for (const log_line& l : r.unrecognised) out += where(l) + l.text + "\n";
        text(suite.append_child("system-out"), out);
    }

    tests.set_value(std::to_string(c.tests).c_str());
    failures.set_value(std::to_string(c.failures).c_str());
    errors.set_value(std::to_string(c.errors).c_str());
    skipped.set_value(std::to_string(c.skipped).c_str());
    return c;
}

}  // namespace

void write_junit(const std::vector<run_record>& runs, std::ostream& out) {
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node suites = doc.append_child("testsuites");
    set(suites, "name", "ktr620test");
    pugi::xml_attribute tests = suites.append_attribute("tests");
    pugi::xml_attribute failures = suites.append_attribute("failures");
    pugi::xml_attribute errors = suites.append_attribute("errors");
    counts all;
    for (size_t i = 0; i < runs.size(); ++i) all += write_run(suites, runs[i], i);
    tests.set_value(std::to_string(all.tests).c_str());
    failures.set_value(std::to_string(all.failures).c_str());
    errors.set_value(std::to_string(all.errors).c_str());
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
}

}  // namespace record
