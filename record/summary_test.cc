// The summary of hand-made runs: the rows of summary.csv, what
// summary.html shows, and that a run's bulk is not kept.
#include "record/summary.h"

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "record/test_runs.h"

namespace record {
namespace {

using namespace test_runs;
namespace fs = std::filesystem;

// Binary mode keeps the CRLF line ends as written, which lines_of() splits on. A file that cannot
// be opened reads as empty text, not as an error, so a check that some text is absent needs
// another beside it that finds some.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at CRLF only, so a lone LF stays inside its line. The end of the last line starts no new
// one: "a\r\nb\r\n" gives two lines, as does "a\r\nb".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        // Without a further CRLF `end` is npos; the length is then far beyond the text and
        // substr() cuts it to what is left.
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

// Gives each test a directory of its own, named after the test, so that tests do not read each
// other's output.
class SummaryFiles : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, with the current test already set, so its
    // name can be used in this initialiser.
    fs::path dir =
        fs::path(::testing::TempDir()) /
        ("summary_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier run left, so a stale summary cannot satisfy a check. The directory is
    // not made again here: write() has to create it.
    void SetUp() override { fs::remove_all(dir); }
    std::string csv() { return read(dir / "summary.csv"); }
    std::string page() { return read(dir / "summary.html"); }
};

// The cells of every phase of the table, in order: `before` until the
// phase `until`, `at` there and `after` after it (all `before` when
// `until` is none).
std::string phase_cells(const std::string& before, const std::string& until = "", const std::string& at = "",
                        const std::string& after = "") {
    std::string cells, cell = before;
    for (const std::string& phase : phase_names()) {
        if (phase == until) cell = at;
        cells += cell + ",";
        if (phase == until) cell = after;
    }
    return cells;
}

// The values healthy() gives the measurements, in the table's order, as
// the summary writes them; empty from the first measurement of the phase
// `cleared_from` on.
std::string measurement_cells(const std::string& cleared_from = "") {
    std::string cells;
    bool cleared = false;
    double value = 10;
    for (const MeasurementKind& k : measurement_names()) {
        cleared = cleared || k.phase == cleared_from;
        std::ostringstream text;
        text << value;
        cells += (cells.empty() ? "" : ",") + (cleared ? std::string() : text.str());
        value += 1.25;
    }
    return cells;
}

TEST_F(SummaryFiles, csv_has_a_row_per_run_with_every_phase_and_measurement) {
    Summary s;
    s.add(healthy("00042", 1, "2026-12-17T08:05:09"));
    RunRecord failed = healthy("00043", 2, "2026-12-17T09:00:00");
    fail(failed, "sdram", {"one", "two"});
    s.add(failed);
    RunRecord aborted = healthy("00,\"44\"", std::nullopt, "");
    abort_at(aborted, "host_stream");
    s.add(aborted);
    s.write(dir, {});

    const std::vector<std::string> lines = lines_of(csv());
    ASSERT_EQ(lines.size(), 4u) << csv();
    // The phases', then the measurements' columns, each in the order of the
    // table; the first of them are these.
    std::string columns = "board,serial,date,outcome,error_count,failing_phase,first_failure,path";
    for (const std::string& phase : phase_names()) columns += "," + phase;
    for (const MeasurementKind& k : measurement_names()) columns += "," + k.name;
    EXPECT_EQ(lines[0], columns);
    EXPECT_TRUE(lines[0].starts_with(
        "board,serial,date,outcome,error_count,failing_phase,first_failure,path,identification,"
        "configuration,host_exchange,host_stream,"
        "interrupts,internal_memory,sdram,fft,ext_links,pld,"))
        << lines[0];
    EXPECT_NE(
        lines[0].find(",dsp_clock_mhz,sdram_size,host_port_write,"
                      "host_port_read,dpram_write,dpram_read,fifo_bus_read,fifo_bus_write,fifo_link_read,"
                      "fifo_link_write,put_msg,get_msg,stream_rate,pc_to_dsp_signals,dsp_to_pc_signals,irq,"
                      "fft_cycles,fft_us"),
        std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1], "1,00042,2026-12-17T08:05:09,PASS,0,,,runs/00042/protoc1.log," + phase_cells("PASS") +
                            measurement_cells());
    EXPECT_NE(
        lines[1].find(",10,11.25,12.5,13.75,15,16.25,17.5,18.75,20,21.25,22.5,23.75,25,26.25,27.5,28.75,30,"
                      "31.25"),
        std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[2], "2,00043,2026-12-17T09:00:00,FAIL,2,sdram,one,runs/00043/protoc2.log," +
                            phase_cells("PASS", "sdram", "FAIL", "PASS") + measurement_cells());
    // No board number, a serial that needs quoting, no date, no verdict; the
    // values of the phases not reached are empty cells.
    EXPECT_EQ(lines[3],
              ",\"00,\"\"44\"\"\",,ABORTED,,host_stream,the run ended without a verdict while this phase was "
              "under way,\"runs/00,\"\"44\"\"/protocol.log\"," +
                  phase_cells("PASS", "host_stream", "ABORTED", "NOT_REACHED") +
                  measurement_cells("host_stream"));
}

// The columns are not fixed by the first run. A name first seen in the second run gets the last
// column, and the first run's row, added before the column existed, must still gain an empty cell
// for it.
TEST_F(SummaryFiles, a_measurement_no_run_had_before_gets_its_column) {
    Summary s;
    s.add(healthy("00001"));
    RunRecord other = healthy("00002");
    phase_of(other, "pld").measurements.push_back({"pld_words", 7, "words", {}, {}, {}, {}});
    s.add(other);
    s.write(dir, {});
    const std::vector<std::string> lines = lines_of(csv());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(lines[0].rfind(',')), ",pld_words");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 1), ",");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 2), ",7");
}

// Runs 0 to 3 pass, 4 fails and 5 is aborted, so 4 of 6 is 66.7 % and 1 of 6 is 16.7 %. The
// aborted run had already passed host_exchange, so its 45 still counts among the values of
// host_port_write.
TEST_F(SummaryFiles, page_shows_the_yield_the_failures_and_the_limits_without_anything_outside_it) {
    Summary s;
    for (int i = 0; i < 6; ++i) {
        RunRecord r = healthy("0010" + std::to_string(i), i % 8 + 1);
        phase_of(r, "host_exchange").measurements.front().value = 40 + i;  // host_port_write 40..45
        if (i == 4) fail(r, "fft", {"FFT <wrong> & bad"});
        if (i == 5) abort_at(r, "sdram");
        s.add(r);
    }
    Limits l;
    // One measurement with both limits and one with only a max: three limit lines are to be drawn.
    l["host_port_write"] = {42.0, 44.5};
    l["fft_cycles"] = {std::nullopt, 100.0};
    s.write(dir, l);
    // Plain "http:" is not among the banned texts below, because each svg tag carries its XML
    // namespace, which is only a name and fetches nothing.
    const std::string html = page();

    // Self-contained: no script, nothing fetched.
    for (const char* banned : {"<script", "src=", "href=", "@import", "url(", "https:"})
        EXPECT_EQ(html.find(banned), std::string::npos) << banned;
    // Well-formed, so that every picture in it is whole.
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_string(html.c_str(), pugi::parse_default | pugi::parse_doctype);
    // An assertion, not an expectation: the search for the bars further down needs a parsed tree.
    ASSERT_TRUE(parsed) << parsed.description() << " at " << parsed.offset;

    EXPECT_NE(html.find("summary of 6 runs"), std::string::npos);
    EXPECT_NE(html.find("Passed</td><td class=\"n\">4</td><td class=\"n\">66.7 %"), std::string::npos)
        << html;
    EXPECT_NE(html.find("Failed</td><td class=\"n\">1</td><td class=\"n\">16.7 %"), std::string::npos);
    EXPECT_NE(html.find("Aborted (no verdict)</td><td class=\"n\">1</td>"), std::string::npos);
    // host_port_write: 40, 41 below 42; 45 above 44.5.
    EXPECT_NE(html.find("6 values; min 40, median 42.5, max 45; <b class=\"out\">3 outside the limits</b>"),
              std::string::npos);
    size_t limit_lines = 0;
    for (size_t at = html.find("class=\"limit\""); at != std::string::npos;
         at = html.find("class=\"limit\"", at + 1))
        ++limit_lines;
    EXPECT_EQ(limit_lines, 3u);
    // A value the same in every run and without limits is one line, not a plot.
    EXPECT_NE(
        html.find("<tr><td>dsp_clock_mhz (MHz)</td><td class=\"n\">10</td><td>in all 6 runs that have it"),
        std::string::npos);
    // The heading goes with a plot, so its absence shows that dsp_clock_mhz got only the table
    // row. fft_cycles has a limit and so keeps its heading.
    EXPECT_EQ(html.find("<h3>dsp_clock_mhz"), std::string::npos);
    EXPECT_NE(html.find("<h3>fft_cycles (cycles)</h3>"), std::string::npos);

    // Failures by phase: fft one failure, sdram one abort, with their counts.
    pugi::xml_node bars = doc.select_node("//svg[@class='bars'][2]").node();
    // The [2] in the path above counts among sibling elements, so both bar charts must stay under
    // the same parent for this to find the second.
    ASSERT_TRUE(bars);
    std::string labels;
    // bar_chart() writes each bar's label and then its total, so the joined texts alternate:
    // "sdram|1|fft|1|". A phase without failures keeps its bar, with a 0.
    for (pugi::xml_node t : bars.children("text")) labels += std::string(t.text().get()) + "|";
    EXPECT_NE(labels.find("sdram|1|fft|1|"), std::string::npos) << labels;
    EXPECT_NE(labels.find("pld|0|"), std::string::npos) << labels;
}

// Boards tested more than once: each board's runs in the order of their
// start, whatever the order they were read in.
TEST_F(SummaryFiles, yield_counts_boards_by_their_first_and_last_runs) {
    struct Run {
        const char* serial;
        const char* start;
        bool passed;
    };
    // A and D are listed last run first, so taking the input order would swap their first and last
    // results. D passes and fails a day later, which counts for the first-pass yield and against
    // the final one.
    const Run runs[] = {
        {"A", "2026-12-17T10:00:00", true},  {"A", "2026-12-17T09:00:00", false},  // read last first
        {"B", "2026-12-17T09:00:00", true},                                        //
        {"C", "2026-12-17T09:00:00", false}, {"C", "2026-12-17T11:00:00", false},  //
        {"D", "2026-12-18T08:00:00", false}, {"D", "2026-12-17T08:00:00", true},   //
        {"E", "2026-12-17T07:00:00", false}, {"E", "2026-12-17T07:30:00", false},
        {"E", "2026-12-17T09:59:00", true},  {"", "", false},  // no serial: no board
    };
    Summary s;
    for (const Run& r : runs) {
        // Every run has board number 1, so the five boards expected below can only come from the
        // serial.
        RunRecord rec = healthy(r.serial, 1, r.start);
        if (!r.passed) fail(rec, "pld", {"wrong"});
        s.add(rec);
    }
    s.write(dir, {});
    const std::string html = page();
    // 11 runs, 4 passed; boards A to E.
    EXPECT_NE(html.find("Passed</td><td class=\"n\">4</td><td class=\"n\">36.4 %"), std::string::npos)
        << html;
    // The run without a serial still counts among the 11 runs (4 of 11 is 36.4 %), but it belongs
    // to no board.
    EXPECT_NE(html.find("<b>Boards</b></td><td class=\"n\"><b>5</b>"), std::string::npos) << html;
    EXPECT_NE(html.find("1 run without a serial number not counted"), std::string::npos);
    // First runs: A fail, B pass, C fail, D pass, E fail.
    EXPECT_NE(html.find("First-pass yield</td><td class=\"n\">2</td><td class=\"n\">40.0 %"),
              std::string::npos);
    // Last runs: A pass, B pass, C fail, D fail, E pass.
    EXPECT_NE(html.find("Final yield</td><td class=\"n\">3</td><td class=\"n\">60.0 %"), std::string::npos);
    // Ten runs have a serial and five of them are first runs, which leaves five retests: one each
    // for A, C and D, two for E.
    EXPECT_NE(html.find("Retests</td><td class=\"n\">5</td>"), std::string::npos);
}

// Every text from a log or a path is text on the page, never markup; the
// runs that did not pass are listed with their path and first failure.
TEST_F(SummaryFiles, texts_from_logs_and_paths_are_escaped_and_failing_runs_listed) {
    // Markup is put into the serial, the error line and the path, three texts that reach the page
    // by different fields.
    Summary s;
    RunRecord r = healthy("<i>7</i>", 1, "2026-12-17T14:42:05");
    // The line already holds "&amp;", which must come out as "&amp;amp;": the text is escaped as
    // it stands, not taken for an entity.
    fail(r, "sdram", {"### ОШИБКА: адрес 0x00001000: 0x1 != 0x0 <b>&amp;"});
    r.protocol.path = "runs/<script>alert(1)</script>/protoc1.log";
    s.add(r);
    // With the run above this makes 1,201, enough to need a thousands separator.
    for (int i = 0; i < 1200; ++i) s.add(healthy(std::to_string(10000 + i)));
    s.write(dir, {});
    const std::string html = page();
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    // The page uses <b> itself, so only the pair taken from the error line can be searched for.
    EXPECT_EQ(html.find("<b>&amp;"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"path\">runs/&lt;script&gt;alert(1)&lt;/script&gt;/protoc1.log</td>"),
              std::string::npos)
        << html;
    // The start time is shown to the minute, with a space for the T: 14:42:05 becomes 14:42.
    EXPECT_NE(
        html.find(
            "<td>&lt;i&gt;7&lt;/i&gt;</td><td class=\"date\">2026-12-17 14:42</td><td class=\"fail\">FAIL</td>"
            "<td>sdram</td><td class=\"text\">### ОШИБКА: адрес 0x00001000: 0x1 != 0x0 "
            "&lt;b&gt;&amp;amp;</td>"),
        std::string::npos)
        << html;
    // The failure mode: the phase and the line with its numbers as #.
    EXPECT_NE(html.find("<td class=\"text\">sdram: ### ОШИБКА: адрес #: # != # &lt;b&gt;&amp;amp;</td><td "
                        "class=\"n\">1</td>"),
              std::string::npos);
    // Counts with thousands separators.
    EXPECT_NE(html.find("summary of 1,201 runs"), std::string::npos);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(html.c_str(), pugi::parse_default | pugi::parse_doctype));
}

// Two runs fail in fft, four in pld and one by a limit; the last two pass. The shares are of the
// seven failing runs, so pld has 4 of 7, 57.1 %.
TEST_F(SummaryFiles, failure_modes_are_sorted_by_their_runs) {
    Summary s;
    Limits l;
    l["host_port_write"] = {20.0, std::nullopt};
    for (int i = 0; i < 9; ++i) {
        RunRecord r = healthy("0010" + std::to_string(i), 1, "2026-12-17T08:0" + std::to_string(i) + ":00");
        if (i < 2) fail(r, "fft", {"### ОШИБКА ВЫЧИСЛЕНИЯ БПФ."});
        // These four lines differ in their numbers, from "2." to "5.", and must still fall into
        // one mode. Each number becomes #, and the double space becomes one.
        if (i >= 2 && i < 6)
            fail(r, "pld", {std::to_string(i) + ". # ОШИБКА:  0000000" + std::to_string(i) + " != 00000000"});
        // A run that fails by a limit alone has no error line, so its error count is 0 and its
        // failure text is made from the measurement. The measurement, the phase and the run are
        // each marked by hand.
        if (i == 6) {
            Measurement& m = phase_of(r, "host_exchange").measurements.front();
            m.value = 12.5, m.min = 20.0, m.within_limits = false;
            phase_of(r, "host_exchange").result = PhaseOutcome::fail;
            r.result = Outcome::fail;
        }
        s.add(r);
    }
    s.write(dir, l);
    const std::string html = page();
    const size_t pld = html.find("pld: #. # ОШИБКА: # != #</td><td class=\"n\">4</td><td class=\"n\">57.1 %");
    const size_t fft = html.find("fft: ### ОШИБКА ВЫЧИСЛЕНИЯ БПФ.</td><td class=\"n\">2</td>");
    const size_t limit = html.find("host_exchange: host_port_write below its min</td><td class=\"n\">1</td>");
    ASSERT_NE(pld, std::string::npos) << html;
    ASSERT_NE(fft, std::string::npos) << html;
    ASSERT_NE(limit, std::string::npos) << html;
    // fft was added first but has fewer runs, so this order can only come from sorting by count.
    EXPECT_LT(pld, fft);
    EXPECT_LT(fft, limit);
    // The CSV has the failing phase and the first failure's text.
    EXPECT_NE(csv().find(",FAIL,0,host_exchange,\"host_port_write = 12.5 MB/s, below its min 20\",runs/"),
              std::string::npos)
        << csv();
}

// With no runs the CSV is its header line alone. Two directory levels are missing, so write() has
// to create the parent too.
TEST_F(SummaryFiles, nothing_added_still_writes_both_files) {
    Summary s;
    s.write(dir / "new" / "deeper", {});
    EXPECT_EQ(lines_of(read(dir / "new" / "deeper" / "summary.csv")).size(), 1u);
    EXPECT_NE(read(dir / "new" / "deeper" / "summary.html").find("summary of 0 runs"), std::string::npos);
}

TEST(summary, keeps_only_the_rows_not_the_runs_bulk) {
    // Each run carries some 200 kB of error and unrecognised lines; the
    // summary must keep none of it.
    const std::string long_line(200, 'x');
    // 500 error lines and 500 unrecognised ones of 200 characters each make the 200 kB.
    auto bulky = [&](int i) {
        RunRecord r = healthy(std::to_string(10000 + i));
        fail(r, "internal_memory", std::vector<std::string>(500, long_line));
        for (int k = 0; k < 500; ++k) r.unrecognised.push_back({long_line, {"screen", k}});
        return r;
    };
    Summary s;
    for (int i = 0; i < 50; ++i) s.add(bulky(i));  // the columns' first growth
    // glibc's count of heap bytes in use. Each bulky run is a temporary that is gone by the end of
    // its add(), so the growth between the two readings is what the summary kept.
    const size_t before = mallinfo2().uordblks;
    const int runs = 1000;
    for (int i = 0; i < runs; ++i) s.add(bulky(i));
    const size_t after = mallinfo2().uordblks;
    // The counts are unsigned, so a shrunken heap would wrap to a huge growth without this test.
    const size_t grown = after > before ? after - before : 0;
    // At most 1 kB a run, against some 200 kB put in: far above a row's needs, far below even one
    // kept list of lines.
    EXPECT_LT(grown, runs * 1024u) << grown / runs << " bytes a run";
}

}  // namespace
}  // namespace record
