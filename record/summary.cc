// The summary keeps, per run, only what summary.csv and summary.html show,
// column by column: a few bytes of text (serial, date, the protocol log's
// path, and for a run that did not pass its first failure), the outcomes
// as bytes, one double per measurement.  About 300 bytes a run whatever
// the run's logs held, so 100,000 runs take some 30 MB.
#include "record/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "record/number_text.h"
#include "record/output_file.h"
#include "record/run_failure.h"
#include "record/svg_plot.h"
#include "record/xml_text.h"

namespace record {

namespace {

// Marks for "none" inside the compact columns, each outside the values stored beside it. The NaN
// has to be tested with isnan, because it compares unequal even to itself.
constexpr std::uint8_t no_outcome = 0xFF;
constexpr std::int8_t no_board = -1;
constexpr std::int32_t no_count = -1;
constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// The index into values is the run's index in Rows, so a column must hold exactly one entry per
// run added.
struct ValueColumn {
    std::string name, units;
    // One per run, NaN where the run has none; a deque grows by blocks, never
    // by copying all it holds.
    std::deque<double> values;
};

// RFC 4180: a field with a comma, a quote or a line end is quoted, its
// quotes doubled.
void csv_field(std::string& out, std::string_view field) {
    // Appends to out and leaves the separators to the caller. The field 5,1 "max" comes out as
    // "5,1 ""max""", and a field without special characters is copied as it is.
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// A phase the run's record did not have gives an empty cell instead of an outcome's name.
const char* phase_outcome_name(std::uint8_t o) {
    return o == no_outcome ? "" : name_of(static_cast<PhaseOutcome>(o));
}

std::string html(std::string_view text) {
    return svg::escape(xml_text(text));
}

// The failing runs the page lists; summary.csv has every one.
constexpr size_t listed_runs = 300;
// The failure modes the page lists; the others are counted together.
constexpr size_t listed_modes = 40;

// 1 of 3 gives "33.3 %". An empty whole gives a dash, which keeps 0/0 out of the page when there
// are no runs or no boards with a serial number.
std::string percent(size_t part, size_t whole) {
    if (whole == 0) return "–";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f %%", 100.0 * double(part) / double(whole));
    return buffer;
}

// The class names are used as literals in Summary::write (pass, fail, aborted, n, sub, out, bar
// and others), so renaming one here means renaming it there too.
const char* const page_style = R"(
body { font: 14px/1.4 "DejaVu Sans", Arial, sans-serif; margin: 24px 32px; color: #222; max-width: 1100px; }
h1 { font-size: 22px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 28px 0 8px; border-bottom: 1px solid #ddd; padding-bottom: 4px; }
h3 { font-size: 14px; margin: 18px 0 2px; }
p.sub { color: #555; margin: 0 0 8px; }
table { border-collapse: collapse; }
td, th { padding: 3px 12px 3px 0; text-align: left; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
.pass { color: #2e7d32; } .fail { color: #c62828; } .aborted { color: #8d6e00; }
.key span { display: inline-block; width: 12px; height: 12px; margin: 0 4px 0 14px; vertical-align: -1px; }
svg text { font: 12px "DejaVu Sans", Arial, sans-serif; }
.stats { color: #555; font-size: 12px; margin: 0; }
.stats b.out { color: #c62828; }
table.list td { border-top: 1px solid #eee; vertical-align: top; font-size: 13px; }
table.list th { font-size: 13px; border-bottom: 1px solid #ccc; }
td.path, td.text { word-break: break-all; }
td.date { white-space: nowrap; }
span.bar { display: inline-block; height: 10px; background: #c62828; }
)";

// Handed to the charts as values, beside the text colours in page_style. Passed and failed match
// those; the aborted bars are a lighter shade than the aborted text.
const char* const colour_pass = "#2e7d32";
const char* const colour_fail = "#c62828";
const char* const colour_aborted = "#f9a825";

}  // namespace

// A table held by columns: entry i of each per-run vector belongs to run i, and phases holds a
// whole row for it. Summary::add extends all of them for a run and raises count last, so the
// helpers that read count see only the finished rows.
struct Summary::Rows {
    size_t count = 0;
    std::vector<std::int8_t> board;
    // Each run's serial, date, protocol log's path and first failure's
    // text, one after the other in blocks that never move (no copy as they
    // grow, no room reserved beyond the last block).
    struct RunText {
        // Start of the run's text inside a block. The blocks own the characters; this pointer and
        // the views made from it live as long as Rows does.
        const char* at;
        std::uint32_t end[4];  // where each of the four ends
    };
    std::vector<RunText> texts;
    std::vector<std::unique_ptr<char[]>> blocks;
    char* block_free = nullptr;
    size_t block_left = 0;
    // An index into phase_names, which therefore may only grow at its end.
    std::vector<std::uint8_t> failed_phase;  // the index of its failing phase, no_outcome when none
    std::unordered_map<std::string, std::size_t> modes;  // each failure mode, with its runs
    std::vector<std::uint8_t> result;
    std::vector<std::int32_t> error_count;
    std::vector<std::string> phase_names;
    std::vector<std::uint8_t> phases;  // count x phase_names, row by row (grown when a new name comes)
    std::vector<ValueColumn> columns;

    // Starting from the known names gives these columns a fixed order at the front, even with no
    // runs; names first met in a record follow them. The qualifier is needed because the member
    // phase_names hides the function.
    Rows() : phase_names(record::phase_names()) {
        for (const MeasurementKind& k : measurement_names()) columns.push_back({k.name, k.units, {}});
    }

    // A field begins where the one before it ends. With a serial of 3 characters, a date of 10, a
    // path of 5 and no failure, the ends are 3, 13, 18, 18: the path is [13, 18) and the failure
    // is empty.
    std::string_view field(size_t i, size_t k) const {
        const RunText& r = texts[i];
        const std::uint32_t begin = k == 0 ? 0 : r.end[k - 1];
        return std::string_view(r.at + begin, r.end[k] - begin);
    }
    // The order of the fields is fixed by the accessors below: serial, date, path, failure. A
    // caller that swaps two of them swaps them in both outputs.
    void add_texts(const std::string* const (&fields)[4]) {
        size_t size = 0;
        for (const std::string* f : fields) size += f->size();
        // The four texts of a run always lie together in one block. When they do not fit, the rest
        // of the current block is left unused and a new one is begun, 1 MiB or as large as the
        // run's texts if these are longer.
        if (size > block_left) {
            const size_t block = std::max<size_t>(size, 1 << 20);
            blocks.push_back(std::make_unique<char[]>(block));
            block_free = blocks.back().get();
            block_left = block;
        }
        // The ends count from the start of this run's text, not of the block.
        RunText r{block_free, {}};
        std::uint32_t end = 0;
        for (size_t k = 0; k < 4; ++k) {
            std::copy(fields[k]->begin(), fields[k]->end(), block_free + end);
            end += static_cast<std::uint32_t>(fields[k]->size());
            r.end[k] = end;
        }
        block_free += size;
        block_left -= size;
        texts.push_back(r);
    }
    std::string_view serial(size_t i) const { return field(i, 0); }
    std::string_view date(size_t i) const { return field(i, 1); }
    std::string_view path(size_t i) const { return field(i, 2); }
    std::string_view failure(size_t i) const { return field(i, 3); }
    // The view points into phase_names and must not be kept across a phase_index call that adds a
    // name.
    std::string_view failed_phase_name(size_t i) const {
        return failed_phase[i] == no_outcome ? std::string_view()
                                             : std::string_view(phase_names[failed_phase[i]]);
    }
    // Row-major: with 3 phases, phase 1 of run 2 is at 2 * 3 + 1 = 7.
    std::uint8_t phase_at(size_t run, size_t ph) const { return phases[run * phase_names.size() + ph]; }

    // Gives the name's index, adding the name when it is new. An addition changes the row width,
    // so an offset into phases worked out before the call is no longer valid after it.
    size_t phase_index(const std::string& name) {
        for (size_t i = 0; i < phase_names.size(); ++i)
            if (phase_names[i] == name) return i;
        // A phase no record had so far: widen every row by one.
        const size_t old_width = phase_names.size();
        // The width grows before the new table is sized. Two rows of 3 become two rows of 4: the
        // second moves from offset 3 to offset 4, and the last cell of each stays no_outcome
        // because those runs never had the phase.
        phase_names.push_back(name);
        std::vector<std::uint8_t> wider(count * phase_names.size(), no_outcome);
        for (size_t r = 0; r < count; ++r)
            std::copy_n(phases.begin() + static_cast<long>(r * old_width), old_width,
                        wider.begin() + static_cast<long>(r * phase_names.size()));
        phases.swap(wider);
        // The old width is the index of the name just added.
        return old_width;
    }

    // Finds a column by name alone, so the units of the first one seen stand for all. The
    // reference is good only until the next call, which may add a column and move the others.
    ValueColumn& column(const Measurement& m) {
        for (ValueColumn& c : columns)
            if (c.name == m.name) return c;
        // Filled for the count finished runs; the run being added is not among them, and add
        // appends its entry.
        columns.push_back({m.name, m.units, std::deque<double>(count, no_value)});
        return columns.back();
    }
};

Summary::Summary() : rows_(std::make_unique<Rows>()) {}
// Defined here, where Rows is complete, because the unique_ptr has to be able to delete it.
Summary::~Summary() = default;

// Appends one run to every column. The steps depend on their order: phase names first, then the
// row of outcomes, then the values, and count at the very end.
void Summary::add(const RunRecord& r) {
    Rows& t = *rows_;
    const size_t run = t.count;
    // The column is one signed byte, so only 0 to 127 can be kept. A number outside that range, or
    // none at all, is stored as no_board and leaves the cell in summary.csv empty.
    t.board.push_back(r.board_number && *r.board_number >= 0 && *r.board_number <= 127
                          ? static_cast<std::int8_t>(*r.board_number)
                          : no_board);
    const RunFailure f = failure_of(r);
    t.add_texts({&r.dut_id, &r.start_time, &r.protocol.path, &f.text});
    // failure_of leaves the kind empty only for a passed run. Every other run thus adds one to
    // exactly one mode, and the modes add up to the failed and aborted runs together, which write
    // relies on.
    if (!f.kind.empty()) ++t.modes[f.kind];
    t.result.push_back(static_cast<std::uint8_t>(r.result));
    t.error_count.push_back(r.error_count ? *r.error_count : no_count);
    // phase_index rebuilds the table for count rows, and this run is not counted yet. Were a name
    // added after the resize below, the row already laid for this run would be lost.
    for (const Phase& p : r.phases) t.phase_index(p.name);  // every name known before the row is laid
    // The phase named here is one of the record's own, so this lookup adds no name.
    t.failed_phase.push_back(f.phase.empty() ? no_outcome
                                             : static_cast<std::uint8_t>(t.phase_index(f.phase)));
    // Phases that this record lacks keep no_outcome.
    t.phases.resize((run + 1) * t.phase_names.size(), no_outcome);
    // Every column gets its entry before the measurements are read, so one that this run did not
    // take stays NaN and the indices stay in step.
    for (ValueColumn& c : t.columns) c.values.push_back(no_value);
    for (const Phase& p : r.phases) {
        // When a record names a phase twice, the later outcome stands.
        t.phases[run * t.phase_names.size() + t.phase_index(p.name)] = static_cast<std::uint8_t>(p.result);
        for (const Measurement& m : p.measurements) {
            ValueColumn& c = t.column(m);
            // For run 5, a column just made holds 5 entries, for runs 0 to 4; one more makes index
            // 5 valid. A column that existed before already has 6. A measurement repeated within
            // the run overwrites the earlier value.
            if (c.values.size() == run) c.values.push_back(no_value);  // a column new with this run
            c.values[run] = m.value;
        }
    }
    // Raised only now, because phase_index and column take count as the number of runs before this
    // one.
    t.count = run + 1;
}

namespace {

// Each board's runs, by serial number, in the order of their start.
struct UnitCounts {
    size_t units = 0, first_passed = 0, last_passed = 0, retests = 0, without_serial = 0;
};

}  // namespace

// Builds both files from the columns without changing them. A failure to write either one throws
// before the first put_in_place call.
void Summary::write(const std::filesystem::path& outdir, const Limits& l) const {
    const Rows& t = *rows_;
    // A folder that already exists is no error; one that cannot be made throws before any output
    // is begun.
    std::filesystem::create_directories(outdir);

    // summary.csv, written a block at a time; both files are put in place
    // when both are whole.
    OutputFile csv_file(outdir / "summary.csv");
    {
        // The inner scope frees the row buffer before the page is built.
        std::string csv;
        // Empties the buffer after writing it, so the same string serves the next block.
        auto flush = [&] {
            csv_file.stream().write(csv.data(), static_cast<std::streamsize>(csv.size()));
            csv.clear();
        };
        // The header and the rows below are written separately and must keep the same order: the
        // fixed columns, then the phases, then the measurements.
        csv += "board,serial,date,outcome,error_count,failing_phase,first_failure,path";
        for (const std::string& name : t.phase_names) csv += "," + name;
        for (const ValueColumn& c : t.columns) csv += "," + c.name;
        csv += "\r\n";
        for (size_t i = 0; i < t.count; ++i) {
            if (t.board[i] != no_board) csv += std::to_string(t.board[i]);
            csv += ',';
            csv_field(csv, t.serial(i));
            csv += ',';
            csv_field(csv, t.date(i));
            csv += ',';
            csv += name_of(static_cast<Outcome>(t.result[i]));
            csv += ',';
            if (t.error_count[i] != no_count) csv += std::to_string(t.error_count[i]);
            csv += ',';
            csv += t.failed_phase_name(i);
            csv += ',';
            csv_field(csv, t.failure(i));
            csv += ',';
            csv_field(csv, t.path(i));
            for (size_t p = 0; p < t.phase_names.size(); ++p) {
                csv += ',';
                csv += phase_outcome_name(t.phase_at(i, p));
            }
            for (const ValueColumn& c : t.columns) {
                csv += ',';
                // A missing value is an empty cell, so it cannot be taken for a measured zero.
                if (!std::isnan(c.values[i])) csv += number_text(c.values[i]);
            }
            csv += "\r\n";
            // Tested after a whole row, so the buffer passes the mark by at most one row however
            // many runs there are. Testing the stream at each block ends the work soon after a
            // write fails.
            if (csv.size() > 60000) {
                flush();
                if (!csv_file.good()) throw std::runtime_error(csv_file.failure());
            }
        }
        // Writes what is left below the mark, which for a small summary is the whole file.
        flush();
        if (!csv_file.good()) throw std::runtime_error(csv_file.failure());
    }

    // summary.html
    size_t passed = 0, failed = 0, aborted = 0;
    // Views into the stored texts. The dates are compared as text, which gives the order of time
    // only while they are written alike, with the largest unit first.
    std::string_view first_date, last_date;
    for (size_t i = 0; i < t.count; ++i) {
        switch (static_cast<Outcome>(t.result[i])) {
            case Outcome::pass:
                ++passed;
                break;
            case Outcome::fail:
                ++failed;
                break;
            case Outcome::aborted:
                ++aborted;
                break;
        }
        const std::string_view d = t.date(i);
        // A run without a date counts in the outcomes but not in the span of dates.
        if (d.empty()) continue;
        if (first_date.empty() || d < first_date) first_date = d;
        if (last_date.empty() || d > last_date) last_date = d;
    }

    // The boards: a board is its serial number; its runs in the order of
    // their start (the order read where two starts are the same).
    UnitCounts u;
    {
        // Indices are sorted in place of the rows, which puts each board's runs side by side and
        // leaves the columns in the order read.
        std::vector<std::uint32_t> order;
        order.reserve(t.count);
        for (size_t i = 0; i < t.count; ++i)
            if (t.serial(i).empty())
                ++u.without_serial;
            else
                order.push_back(static_cast<std::uint32_t>(i));
        // The index as last key makes the order total, so the result does not depend on std::sort,
        // which does not keep equal elements in order.
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int by_serial = t.serial(a).compare(t.serial(b));
            if (by_serial != 0) return by_serial < 0;
            const int by_date = t.date(a).compare(t.date(b));
            return by_date != 0 ? by_date < 0 : a < b;
        });
        const auto passed_run = [&](std::uint32_t i) { return t.result[i] == std::uint8_t(Outcome::pass); };
        // Each pass takes one board's stretch [k, end). A board with the runs fail, pass, pass
        // adds 1 unit, 0 to first_passed, 1 to last_passed and 3 - 0 - 1 = 2 retests. A board with
        // a single run has the same first and last run and no retest.
        for (size_t k = 0; k < order.size();) {
            size_t end = k + 1;
            while (end < order.size() && t.serial(order[end]) == t.serial(order[k])) ++end;
            ++u.units;
            u.first_passed += passed_run(order[k]);
            u.last_passed += passed_run(order[end - 1]);
            u.retests += end - k - 1;
            k = end;
        }
    }

    const std::string runs_text = count_text(t.count) + " run" + (t.count == 1 ? "" : "s");
    std::string page;
    page +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
        "<title>ktr620test: summary of " +
        runs_text + "</title>\n<style>" + page_style + "</style>\n</head>\n<body>\n";
    page += "<h1>ktr620test: summary of " + runs_text + "</h1>\n";
    page += "<p class=\"sub\">";
    // Both dates are empty or neither is, so testing one is enough.
    if (!first_date.empty())
        page += "From " + html(date_text(first_date)) + " to " + html(date_text(last_date)) + ". ";
    page += "Every run's row is in summary.csv beside this page.</p>\n";

    // The yield: of the runs, and of the boards.
    page += "<h2>Yield</h2>\n<table>\n";
    // The label and the note go into the markup unescaped, so they have to be fixed text and not
    // text from a record.
    auto yield_row = [&](const char* cls, const std::string& label, size_t n, size_t whole,
                         const std::string& note) {
        page += std::string("<tr><td class=\"") + cls + "\">" + label + "</td><td class=\"n\">" +
                count_text(n) + "</td><td class=\"n\">" + percent(n, whole) + "</td><td class=\"sub\">" +
                note + "</td></tr>\n";
    };
    yield_row("pass", "Passed", passed, t.count, "runs");
    yield_row("fail", "Failed", failed, t.count, "runs");
    yield_row("aborted", "Aborted (no verdict)", aborted, t.count, "runs");
    page += "<tr><td><b>Boards</b></td><td class=\"n\"><b>" + count_text(u.units) +
            "</b></td><td></td><td class=\"sub\">by serial number";
    if (u.without_serial)
        page += "; " + count_text(u.without_serial) + " run" + (u.without_serial == 1 ? "" : "s") +
                " without a serial number not counted";
    page += "</td></tr>\n";
    // From here the shares are of the boards, not of the runs as in the rows above.
    yield_row("pass", "First-pass yield", u.first_passed, u.units, "boards whose first run passed");
    yield_row("pass", "Final yield", u.last_passed, u.units, "boards whose last run passed");
    page += "<tr><td>Retests</td><td class=\"n\">" + count_text(u.retests) +
            "</td><td></td><td class=\"sub\">runs of a board after its first</td></tr>\n";
    page += "</table>\n";
    page += svg::bar_chart(
        {{"all runs",
          {{double(passed), colour_pass}, {double(failed), colour_fail}, {double(aborted), colour_aborted}}}},
        900);

    // Failures by phase.
    page +=
        "<h2>Failures by phase</h2>\n<p class=\"key\"><span style=\"background:" + std::string(colour_fail) +
        "\"></span>failed<span style=\"background:" + colour_aborted +
        "\"></span>aborted while under way</p>\n";
    // Counted from every phase's outcome, not from the run's first failure. A run with two failed
    // phases shows in both bars, so the bars can add up to more than the failed runs.
    std::vector<svg::Bar> by_phase;
    for (size_t p = 0; p < t.phase_names.size(); ++p) {
        size_t f = 0, a = 0;
        for (size_t i = 0; i < t.count; ++i) {
            const std::uint8_t o = t.phase_at(i, p);
            // The comparison adds 1 or 0.
            f += o == static_cast<std::uint8_t>(PhaseOutcome::fail);
            a += o == static_cast<std::uint8_t>(PhaseOutcome::aborted);
        }
        by_phase.push_back({t.phase_names[p], {{double(f), colour_fail}, {double(a), colour_aborted}}});
    }
    page += svg::bar_chart(by_phase, 900);

    // The failure modes, most runs first (Pareto).
    const size_t not_passed = failed + aborted;
    if (!t.modes.empty()) {
        // The views point at the map's keys, which stay put because nothing is added to the map
        // here.
        std::vector<std::pair<std::string_view, size_t>> modes(t.modes.begin(), t.modes.end());
        // The map has no order of its own; taking equal counts by name gives the same page for the
        // same runs.
        std::sort(modes.begin(), modes.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        page +=
            "<h2>Failure modes</h2>\n<p class=\"sub\">Each run that did not pass counted once, by its first "
            "failure: its phase and the kind of its first error line (numbers as #), or the measurement "
            "outside its limits.</p>\n<table class=\"list\">\n<tr><th>Failure mode</th><th>Runs</th><th>"
            "Share</th><th>Cumulative</th><th></th></tr>\n";
        size_t cumulative = 0;
        // At least 1, since a mode exists only once a run was counted in it, so the division for
        // the bar is sound.
        const size_t most = modes.front().second;
        // Modes of 60, 30 and 10 runs show 60.0 %, 90.0 % and 100.0 % as cumulative share. Their
        // bars are 200, 100 and 33 pixels wide, measured against the largest mode; one that would
        // round down to 0 gets 1 pixel so that it stays visible.
        for (size_t k = 0; k < modes.size() && k < listed_modes; ++k) {
            cumulative += modes[k].second;
            page += "<tr><td class=\"text\">" + html(modes[k].first) + "</td><td class=\"n\">" +
                    count_text(modes[k].second) + "</td><td class=\"n\">" +
                    percent(modes[k].second, not_passed) + "</td><td class=\"n\">" +
                    percent(cumulative, not_passed) + "</td><td><span class=\"bar\" style=\"width:" +
                    std::to_string(std::max<size_t>(1, 200 * modes[k].second / most)) +
                    "px\"></span></td></tr>\n";
        }
        // The remainder is taken by subtraction, which holds because each run that did not pass
        // has exactly one mode.
        if (modes.size() > listed_modes)
            page += "<tr><td>" + count_text(modes.size() - listed_modes) +
                    " other modes</td><td class=\"n\">" + count_text(not_passed - cumulative) +
                    "</td><td class=\"n\">" + percent(not_passed - cumulative, not_passed) +
                    "</td><td></td><td></td></tr>\n";
        page += "</table>\n";
    }

    // The runs that did not pass, to trace each back to its logs.
    if (not_passed) {
        page += "<h2>Runs that did not pass</h2>\n<p class=\"sub\">";
        page += not_passed > listed_runs
                    ? "The first " + count_text(listed_runs) + " of " + count_text(not_passed) +
                          ", in the order they were read; every one is in summary.csv."
                    : count_text(not_passed) + ", in the order they were read.";
        page +=
            "</p>\n<table class=\"list\">\n<tr><th>Serial</th><th>Date</th><th>Outcome</th><th>Phase</th>"
            "<th>First failure</th><th>Protocol log</th></tr>\n";
        size_t listed = 0;
        // Stops at the limit or at the last run, whichever comes first. Passed runs are skipped
        // before they are counted, so they take no place in the list.
        for (size_t i = 0; i < t.count && listed < listed_runs; ++i) {
            const Outcome o = static_cast<Outcome>(t.result[i]);
            if (o == Outcome::pass) continue;
            ++listed;
            page += "<tr><td>" + html(t.serial(i)) + "</td><td class=\"date\">" + html(date_text(t.date(i))) +
                    "</td><td class=\"" + (o == Outcome::fail ? "fail" : "aborted") + "\">" + name_of(o) +
                    "</td><td>" + html(t.failed_phase_name(i)) + "</td><td class=\"text\">" +
                    html(t.failure(i)) + "</td><td class=\"path\">" + html(t.path(i)) + "</td></tr>\n";
        }
        page += "</table>\n";
    }

    // Each measurement's spread.
    page +=
        "<h2>Measurements over the runs</h2>\n<p class=\"sub\">Each run's value: a dot (a histogram when "
        "there are more than " +
        std::to_string(svg::max_dots) +
        " values, the values outside the limits in red, every bin that holds one visible); beneath, the box "
        "from the first to the third quartile, the median and the extremes; the limits in red.</p>\n";
    // Rows gathered along the way and written as one table after the plots.
    std::string constant;
    for (const ValueColumn& c : t.columns) {
        // The bounds come from the limits given to write, not from the verdict stored with a
        // measurement. A name without an entry has no bounds.
        const auto found = l.find(c.name);
        const Bounds b = found == l.end() ? Bounds{} : found->second;
        // A copy in one piece, because the deque is kept in separate blocks.
        const std::vector<double> values(c.values.begin(), c.values.end());
        const svg::SpreadStats st = svg::stats_of(values, b);
        // A known measurement that no run took is left out unless it has limits; with limits it is
        // still shown, with 0 values.
        if (st.n == 0 && !b.min && !b.max) continue;
        const std::string title = html(c.name) + (c.units.empty() ? "" : " (" + html(c.units) + ")");
        // With any limit set the plot is kept even for a single value, to show where that value
        // lies against it.
        if (st.n > 0 && st.min == st.max && !b.min && !b.max) {
            // The same value in every run, nothing to judge it by: one line, no plot.
            constant += "<tr><td>" + title + "</td><td class=\"n\">" + svg::tick_label(st.min) +
                        "</td><td>in all " + count_text(st.n) + " runs that have it</td></tr>\n";
            continue;
        }
        page += "<h3>" + title + "</h3>\n";
        page += "<p class=\"stats\">" + count_text(st.n) + " value" + (st.n == 1 ? "" : "s");
        // Without values there is no minimum, median or maximum to print.
        if (st.n)
            page += "; min " + svg::tick_label(st.min) + ", median " + svg::tick_label(st.median) + ", max " +
                    svg::tick_label(st.max);
        // The count is shown even at 0, but only a count above 0 gets the red class.
        if (b.min || b.max)
            page += "; <b class=\"" + std::string(st.below + st.above ? "out" : "") + "\">" +
                    count_text(st.below + st.above) + " outside the limits</b>";
        page += "</p>\n";
        page += svg::spread_plot(values, st, b, c.units, 900);
    }
    if (!constant.empty()) page += "<h3>The same in every run</h3>\n<table>\n" + constant + "</table>\n";
    page += "</body>\n</html>\n";
    // Opened only when the page is complete in memory, so an error while building it leaves no
    // half-written page.
    OutputFile html_file(outdir / "summary.html");
    html_file.stream().write(page.data(), static_cast<std::streamsize>(page.size()));
    if (!html_file.good()) throw std::runtime_error(html_file.failure());
    // Reached only when both streams have been found good, so a failed page does not put a new
    // summary.csv beside an old summary.html.
    csv_file.put_in_place();
    html_file.put_in_place();
}

}  // namespace record
