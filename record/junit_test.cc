// JUnit XML of hand-made records: valid against the schema Jenkins and
// GitLab read (xmllint), and what each phase's outcome becomes.
#include "record/junit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "record/test_runs.h"

namespace record {
namespace {

using namespace test_runs;

// A string stream can be sought back into and write_junit leaves go_back at its default, so
// documents made here carry the totals in their head.
std::string junit_of(const std::vector<RunRecord>& runs) {
    std::ostringstream out;
    write_junit(runs, out);
    return out.str();
}

// xmllint's verdict on `xml` against tests/junit/junit.xsd, with its output.
::testing::AssertionResult valid_junit(const std::string& xml, const std::string& name) {
    const std::string xmllint = KTR_XMLLINT;
    // A missing xmllint fails the test instead of skipping it, so that a document that was not
    // validated cannot count as valid.
    if (xmllint.empty() || xmllint.find("NOTFOUND") != std::string::npos)
        return ::testing::AssertionFailure() << "xmllint is not installed: run scripts/install-deps.sh";
    // `name` becomes part of the file name; a test that uses a name again overwrites the earlier
    // document and report.
    const std::string file = ::testing::TempDir() + "junit_" + name + ".xml";
    const std::string report = file + ".xmllint";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it. Binary mode keeps the bytes as they were written.
    std::ofstream(file, std::ios::binary) << xml;
    // The order of the redirections matters: standard output goes to the report first, then 2>&1
    // sends the error messages to the same place.
    const std::string command =
        xmllint + " --noout --schema '" KTR_JUNIT_XSD "' '" + file + "' > '" + report + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(report);
    std::stringstream said;
    said << in.rdbuf();
    // Any status but zero counts as a refusal, a command that could not be started included; the
    // report and the document go into the message so that the failure can be read without the
    // files.
    if (status != 0)
        return ::testing::AssertionFailure() << command << " said:\n" << said.str() << "\n" << xml;
    return ::testing::AssertionSuccess();
}

// Error lines with markup characters, control characters and broken UTF-8, for the path through
// xml_text into attribute and text. The NUL is appended as a char because a string built from a
// literal would end at it.
RunRecord failed_with_nasty_text() {
    RunRecord r = healthy("00007", 3);
    fail(r, "sdram",
         {"Ошибка SDRAM: адрес 0x00001000 <записано> & \"прочитано\" 'разные'",
          std::string("BEL\x07 NUL") + '\0' + " ESC\x1b DEL\x7f end",
          "bad bytes \xC0\xAF \xED\xA0\x80 \xEF\xBF\xBE \xF4\x90\x80\x80 cut \xD0", "]]> and \r inside"});
    return r;
}

// A phase that fails with no error line at all: 12.5 lies below the min of 20, so the failure
// message has to come from the measurement. The flag, the phase's outcome and the run's are set by
// hand and must agree.
RunRecord failed_by_limits() {
    RunRecord r = healthy("00008", 2);
    Measurement& m = phase_of(r, "host_exchange").measurements.front();
    m.min = 20;
    m.max = 100;
    m.value = 12.5;
    m.within_limits = false;
    phase_of(r, "host_exchange").result = PhaseOutcome::fail;
    r.result = Outcome::fail;
    return r;
}

// Phases 6 and 8 are skipped while the run itself still passes, so no verdict case is added.
RunRecord skipped_sdram() {
    RunRecord r = healthy("00009", 4);
    phase_of(r, "sdram").result = PhaseOutcome::skip;
    phase_of(r, "ext_links").result = PhaseOutcome::skip;
    return r;
}

// fft was under way when the run ended: it becomes the one <error>, and since that explains the
// run, write_verdict adds nothing.
RunRecord aborted_in_fft() {
    RunRecord r = healthy("00010", 5);
    abort_at(r, "fft");
    return r;
}

// With false, fft itself counts as not reached. No phase then holds a failure or an error, so
// write_verdict adds its case, with "after the phase sdram" as the place where the run ended.
RunRecord aborted_between_phases() {
    RunRecord r = healthy("00011", 6);
    abort_at(r, "fft", false);
    return r;
}

// Every phase passed but the verdict is absent: only the added verdict case keeps this suite from
// looking green.
RunRecord cut_after_the_last_phase() {
    RunRecord r = healthy("00012", 7);
    r.result = Outcome::aborted;
    r.error_count.reset();
    return r;
}

// The run's outcome is FAIL while all its phases pass, which takes the other branch of
// write_verdict: a <failure> that gives the count of 2.
RunRecord error_verdict_without_lines() {
    RunRecord r = healthy("00013", 8);
    r.result = Outcome::fail;
    r.error_count = 2;
    return r;
}

// The fallbacks for a record with almost nothing in it: "serial unknown", "no start time", no
// timestamp attribute. The first phase is aborted, which already explains the run, so there is no
// verdict case. The note and the unrecognised line go into the suite's own <system-out>.
RunRecord cut_in_the_header() {
    RunRecord r;  // nothing read: no serial, no date, no board number
    for (const std::string& name : phase_names())
        r.phases.push_back({name, PhaseOutcome::not_reached, {}, {}, {}});
    r.phases.front().result = PhaseOutcome::aborted;
    r.unrecognised.push_back({"\x01garbage <line>", {"protocol", 1}});
    r.notes.push_back("no screen log beside protocol.log");
    return r;
}

// One letter per test case in order: p passed, f failure, e error, s
// skipped (switched off), n skipped (not reached).
struct JunitCase {
    // Serves as the test's name and as part of a file name, so it has to be unique and made of
    // letters, digits and underscores.
    const char* what;
    // A plain function pointer: a lambda without captures converts to it, and the record is built
    // when the test runs, not when the table is.
    RunRecord (*make)();
    const char* suite;
    const char* first;    // the cases of the first phases, those the case is about
    char rest;            // the case of every later phase of the record
    const char* verdict;  // after the phases: "" or the verdict's own case
};

// Read a row as phases in order: "ppppppf" with rest 'p' is six passed, the seventh (sdram) failed
// and the later ones passed, since a failed phase does not end the run. After an abort the rest is
// 'n'.
const JunitCase cases[] = {
    {"healthy", [] { return healthy(); }, "board 1, serial 00042, 2026-12-17 08:05:09", "", 'p', ""},
    {"no_board_number", [] { return healthy("00001", std::nullopt); }, "serial 00001, 2026-12-17 08:05:09",
     "", 'p', ""},
    {"failed_sdram", failed_with_nasty_text, "board 3, serial 00007, 2026-12-17 08:05:09", "ppppppf", 'p',
     ""},
    {"failed_by_limits", failed_by_limits, "board 2, serial 00008, 2026-12-17 08:05:09", "ppf", 'p', ""},
    {"skipped", skipped_sdram, "board 4, serial 00009, 2026-12-17 08:05:09", "ppppppsps", 'p', ""},
    {"aborted_in_fft", aborted_in_fft, "board 5, serial 00010, 2026-12-17 08:05:09", "pppppppe", 'n', ""},
    {"aborted_between", aborted_between_phases, "board 6, serial 00011, 2026-12-17 08:05:09", "pppppppn", 'n',
     "e"},
    {"cut_after_last", cut_after_the_last_phase, "board 7, serial 00012, 2026-12-17 08:05:09", "", 'p', "e"},
    {"verdict_unexplained", error_verdict_without_lines, "board 8, serial 00013, 2026-12-17 08:05:09", "",
     'p', "f"},
    {"cut_in_header", cut_in_the_header, "serial unknown, no start time", "e", 'n', ""},
};

// The letters of all of a case's test cases: a letter a phase, then the verdict's.
std::string kinds_of(const JunitCase& c) {
    // resize() pads with `rest`, and would cut a `first` longer than the list of phases. For
    // aborted_between with ten phases, "pppppppn" becomes "pppppppnnn", and the verdict's "e"
    // makes eleven test cases.
    std::string kinds = c.first;
    kinds.resize(phase_names().size(), c.rest);
    return kinds + c.verdict;
}

// How many of a case's test cases are of one of `letters`.
int count_of(const JunitCase& c, const char* letters) {
    // Passing several letters adds their counts: "sn" takes both kinds of <skipped>, as the
    // suite's skipped attribute does.
    const std::string kinds = kinds_of(c);
    return static_cast<int>(std::count_if(kinds.begin(), kinds.end(),
                                          [letters](char k) { return std::strchr(letters, k) != nullptr; }));
}

class JunitOfARun : public ::testing::TestWithParam<JunitCase> {};

// Checks one record three ways: against the schema, by the counts in the suite and the head, and
// by the letter each test case earns.
TEST_P(JunitOfARun, is_valid_and_shows_each_phase_outcome) {
    const JunitCase& c = GetParam();
    const RunRecord r = c.make();
    const std::string xml = junit_of({r});
    // ASSERT, not EXPECT: the checks below mean little on a document that is not valid.
    ASSERT_TRUE(valid_junit(xml, c.what));

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    const pugi::xml_node suite = doc.child("testsuites").child("testsuite");
    EXPECT_STREQ(suite.attribute("name").value(), c.suite);
    const std::string kinds = kinds_of(c);
    EXPECT_EQ(suite.attribute("tests").as_int(), static_cast<int>(kinds.size()));
    EXPECT_EQ(suite.attribute("failures").as_int(), count_of(c, "f"));
    EXPECT_EQ(suite.attribute("errors").as_int(), count_of(c, "e"));
    EXPECT_EQ(suite.attribute("skipped").as_int(), count_of(c, "sn"));
    // The head's totals are written by finish() into the room left for them; with a single run
    // they equal the suite's own counts.
    EXPECT_EQ(doc.child("testsuites").attribute("failures").as_int(), count_of(c, "f"));
    EXPECT_EQ(doc.child("testsuites").attribute("errors").as_int(), count_of(c, "e"));
    // pugixml's empty() on an attribute is true when the attribute does not exist, so this asks
    // that it be left out, not that it be blank.
    if (r.start_time.empty())
        EXPECT_TRUE(suite.attribute("timestamp").empty());
    else
        EXPECT_EQ(suite.attribute("timestamp").value(), r.start_time);

    std::string seen;
    size_t i = 0;
    for (pugi::xml_node tc : suite.children("testcase")) {
        const std::string name = tc.attribute("name").value();
        // Test cases stand in the order of the record's phases; one beyond the last phase can only
        // be the verdict's.
        EXPECT_EQ(name, i < r.phases.size() ? r.phases[i].name : std::string("verdict"));
        EXPECT_NE(std::string(tc.attribute("classname").value()), "");
        // Without a <skipped> child pugixml yields an empty string here, which does not match "not
        // reached" below.
        const std::string skip = tc.child("skipped").attribute("message").value();
        // Both kinds of skip are a <skipped> element, so the message is tested before the bare
        // element; the other way round 'n' could never come out. rfind with position 0 asks
        // whether the text begins so.
        seen += tc.child("failure")                 ? 'f'
                : tc.child("error")                 ? 'e'
                : skip.rfind("not reached", 0) == 0 ? 'n'
                : tc.child("skipped")               ? 's'
                                                    : 'p';
        ++i;
    }
    // Comparing whole strings also catches a test case too many or too few.
    EXPECT_EQ(seen, kinds);
}

// The generated test names come from `what`, so a failing run shows which row it was instead of an
// index.
INSTANTIATE_TEST_SUITE_P(cases, JunitOfARun, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(junit, many_runs_and_none_are_valid_with_totals) {
    std::vector<RunRecord> runs;
    for (const JunitCase& c : cases) runs.push_back(c.make());
    const std::string xml = junit_of(runs);
    ASSERT_TRUE(valid_junit(xml, "all"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    int suites = 0, failures = 0, errors = 0;
    // Over the table this gives 3 failures (failed_sdram, failed_by_limits, verdict_unexplained)
    // and 4 errors (the two aborted rows and the two cut ones).
    for (const JunitCase& c : cases) failures += count_of(c, "f"), errors += count_of(c, "e");
    for (pugi::xml_node s : doc.child("testsuites").children("testsuite")) {
        // Ids count up from 0 across the document, in the order the runs were added.
        EXPECT_EQ(s.attribute("id").as_int(), suites);
        ++suites;
    }
    EXPECT_EQ(suites, static_cast<int>(std::size(cases)));
    EXPECT_EQ(doc.child("testsuites").attribute("failures").as_int(), failures);
    EXPECT_EQ(doc.child("testsuites").attribute("errors").as_int(), errors);

    // Without any run add() is never called, so finish() has to write the head itself before it
    // closes the document.
    ASSERT_TRUE(valid_junit(junit_of({}), "none"));
}

TEST(junit, failure_carries_every_error_line_as_xml_can_hold_it) {
    const std::string xml = junit_of({failed_with_nasty_text()});
    ASSERT_TRUE(valid_junit(xml, "nasty"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    pugi::xml_node failure;
    // Only sdram fails in this record, so the loop ends with that one <failure>.
    for (pugi::xml_node tc : doc.child("testsuites").child("testsuite").children("testcase"))
        if (tc.child("failure")) failure = tc.child("failure");
    ASSERT_TRUE(failure);
    // The message is the first error line, the markup characters as written.
    EXPECT_STREQ(failure.attribute("message").value(),
                 "Ошибка SDRAM: адрес 0x00001000 <записано> & \"прочитано\" 'разные'");
    // The parser has already undone the escaping, so the text is compared as a reader of the XML
    // sees it.
    const std::string text = failure.text().get();
    EXPECT_NE(text.find("screen log, line 40: Ошибка SDRAM: адрес 0x00001000 <записано>"), std::string::npos)
        << text;
    // Control characters shown by their pictures, never dropped.
    EXPECT_NE(text.find("screen log, line 41: BEL␇ NUL␀ ESC␛ DEL␡ end"), std::string::npos) << text;
    // Bytes that are no UTF-8 (overlong, a surrogate, U+FFFE, above
    // U+10FFFF, a sequence cut short) each become U+FFFD.
    EXPECT_NE(text.find("bad bytes �� ��� � ���� cut �"), std::string::npos) << text;
    // "]]>" may not stand unescaped in XML text. The search stops short of the carriage return
    // that follows in the line.
    EXPECT_NE(text.find("]]> and"), std::string::npos) << text;
}

TEST(junit, measurements_stand_in_system_out_with_their_limits) {
    const std::string xml = junit_of({failed_by_limits()});
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    pugi::xml_node exchange = doc.child("testsuites")
                                  .child("testsuite")
                                  .find_child_by_attribute("testcase", "name", "host_exchange");
    ASSERT_TRUE(exchange);
    // host_port_write is the first measurement of the phase, the one failed_by_limits changed.
    EXPECT_STREQ(exchange.child("failure").attribute("message").value(),
                 "host_port_write = 12.5 MB/s, below its min 20");
    // <system-out> lists every measurement of the phase, those within their limits too, whereas
    // the <failure> holds only those outside.
    const std::string out = exchange.child("system-out").text().get();
    EXPECT_NE(out.find("host_port_read = "), std::string::npos) << out;
    EXPECT_NE(out.find("get_msg = "), std::string::npos) << out;
}

TEST(junit, properties_name_the_board_and_the_sources) {
    const std::string xml = junit_of({healthy()});
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    pugi::xml_node props = doc.child("testsuites").child("testsuite").child("properties");
    // A property that is absent gives an empty string, so the comparison fails with a readable
    // message.
    auto value = [&](const char* name) {
        return std::string(
            props.find_child_by_attribute("property", "name", name).attribute("value").value());
    };
    EXPECT_EQ(value("dut_id"), "00042");
    EXPECT_EQ(value("outcome"), "PASS");
    EXPECT_EQ(value("error_count"), "0");
    EXPECT_EQ(value("board.name"), "KTR620");
    EXPECT_EQ(value("configuration.dpram"), "640 words");
    EXPECT_EQ(value("source.protocol"), "runs/00042/protoc1.log (CRLF)");
}

// A heading whose detail stands on the next line: the message is both; a
// line that merely ends in ':' with no line after it is itself.
TEST(junit, failure_message_is_a_heading_with_its_detail) {
    struct Row {
        std::vector<std::string> lines;
        const char* message;
    };
    // In the second row the blanks after the colon are dropped and a single one joins the two
    // lines. In the third the first line ends in a full stop, so it is no heading and the next
    // line stays out of the message.
    const Row rows[] = {
        {{"### ОШИБКА: слишком большое время выполнения:", "### 16624 тактов > 11737 тактов пpоцессоpа."},
         "### ОШИБКА: слишком большое время выполнения: ### 16624 тактов > 11737 тактов пpоцессоpа."},
        {{"### ОШИБКА:  ", "адрес 0x00001000"}, "### ОШИБКА: адрес 0x00001000"},
        {{"### ОШИБКА ВЫЧИСЛЕНИЯ БПФ.", "### 11504 тактов > 11737 тактов пpоцессоpа."},
         "### ОШИБКА ВЫЧИСЛЕНИЯ БПФ."},
        {{"### ОШИБКА:"}, "### ОШИБКА:"},
    };
    for (const Row& r : rows) {
        RunRecord run = healthy();
        // The lines given to fail() get successive line numbers (40 and 41 in the test of the
        // nasty text above), which is what makes the second one a detail of the first.
        fail(run, "fft", r.lines);
        const std::string xml = junit_of({run});
        ASSERT_TRUE(valid_junit(xml, "heading"));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str()));
        const pugi::xml_node fft =
            doc.child("testsuites").child("testsuite").find_child_by_attribute("testcase", "name", "fft");
        EXPECT_STREQ(fft.child("failure").attribute("message").value(), r.message);
    }
    // Not the next line of the same log: not its detail.
    RunRecord run = healthy();
    fail(run, "fft", {"### ОШИБКА:", "адрес 0x00001000"});
    // A gap of five lines is enough to part the two, though they still follow each other in the
    // list of errors.
    phase_of(run, "fft").errors[1].where.line += 5;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(junit_of({run}).c_str()));
    EXPECT_STREQ(doc.child("testsuites")
                     .child("testsuite")
                     .find_child_by_attribute("testcase", "name", "fft")
                     .child("failure")
                     .attribute("message")
                     .value(),
                 "### ОШИБКА:");
}

// A board tested again, and the same run given twice: every suite has a
// name and a class of its own, so that no CI server merges two runs.
TEST(junit, every_run_has_a_suite_name_and_class_of_its_own) {
    // The second and third runs are the same in everything; the fourth has neither a board number
    // nor a start, so both are left to the fallbacks.
    const std::vector<RunRecord> runs = {
        healthy("00042", 1, "2026-12-17T08:05:09"), healthy("00042", 1, "2026-12-17T09:10:11"),
        healthy("00042", 1, "2026-12-17T09:10:11"), healthy("00042", std::nullopt, "")};
    const std::string xml = junit_of(runs);
    ASSERT_TRUE(valid_junit(xml, "retests"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    std::vector<std::string> names, classes;
    for (pugi::xml_node s : doc.child("testsuites").children("testsuite")) {
        names.push_back(s.attribute("name").value());
        // The first test case stands for its suite: the class name is made from the run alone and
        // is the same for all its phases.
        classes.push_back(s.child("testcase").attribute("classname").value());
    }
    // The third name gets " (2)" from JunitWriter's count of the names it has given.
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "board 1, serial 00042, 2026-12-17 08:05:09", "board 1, serial 00042, 2026-12-17 09:10:11",
                  "board 1, serial 00042, 2026-12-17 09:10:11 (2)", "serial 00042, no start time"}));
    // In the run's part 'T' becomes '_' and ':' becomes '-'. A dot there would move the place
    // where the class name is split from its package.
    EXPECT_EQ(classes[0], "ktr620test.board_1.serial_00042.run_2026-12-17_08-05-09");
    EXPECT_EQ(classes[1], "ktr620test.board_1.serial_00042.run_2026-12-17_09-10-11");
    EXPECT_EQ(classes[3], "ktr620test.serial_00042.run_no_start_time");
    // All four runs pass, so none has a verdict case and the total is four times the number of
    // phases.
    EXPECT_EQ(doc.child("testsuites").attribute("tests").as_int(),
              4 * static_cast<int>(phase_names().size()));
}

// Written suite by suite into a stream that cannot go back (a pipe): the
// document is whole and valid, without the totals in its head.
TEST(junit, a_stream_that_cannot_seek_gets_a_valid_document_without_totals) {
    // tellp() asks the buffer through seekoff(), so it returns -1 here: head() then leaves no room
    // for the totals, and finish() returns before it would seek.
    struct NoSeek : std::stringbuf {
        pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return -1; }
        pos_type seekpos(pos_type, std::ios_base::openmode) override { return -1; }
    } buffer;
    std::ostream out(&buffer);
    // go_back stays true, so it is the stream's own answer that is tested here, not the flag.
    JunitWriter w(out);
    w.add(healthy());
    w.add(aborted_in_fft());
    w.finish();
    // A failed seekp() would set failbit, so a good stream shows that none was tried.
    ASSERT_TRUE(out);
    const std::string xml = buffer.str();
    ASSERT_TRUE(valid_junit(xml, "no_seek"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    EXPECT_TRUE(doc.child("testsuites").attribute("tests").empty());
    EXPECT_EQ(std::distance(doc.child("testsuites").children("testsuite").begin(),
                            doc.child("testsuites").children("testsuite").end()),
              2);
    // Standard output, which may be a file opened to append to: never
    // sought back into.
    std::ostringstream appended;
    // The opposite case: this stream could be sought, and only the flag keeps the writer from
    // doing it.
    JunitWriter to_stdout(appended, false);
    to_stdout.add(healthy());
    to_stdout.finish();
    ASSERT_TRUE(valid_junit(appended.str(), "stdout"));
    // Loading again replaces the document parsed before.
    ASSERT_TRUE(doc.load_string(appended.str().c_str()));
    EXPECT_TRUE(doc.child("testsuites").attribute("tests").empty());
}

}  // namespace
}  // namespace record
