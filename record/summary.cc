// The summary keeps, per run, only what summary.csv and summary.html show,
// column by column: a few bytes of text (serial, date), the outcomes as
// bytes, one double per measurement.  About 200 bytes a run whatever the
// run's logs held, so 100,000 runs take some 20 MB.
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
#include <vector>

#include "record/number_text.h"
#include "record/svg_plot.h"
#include "record/xml_text.h"

namespace record {

namespace {

constexpr std::uint8_t no_outcome = 0xFF;
constexpr std::int8_t no_board = -1;
constexpr std::int32_t no_count = -1;
constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

struct value_column {
    std::string name, units;
    // One per run, NaN where the run has none; a deque grows by blocks, never
    // by copying all it holds.
    std::deque<double> values;
};

// RFC 4180: a field with a comma, a quote or a line end is quoted, its
// quotes doubled.
void csv_field(std::string& out, std::string_view field) {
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

const char* phase_outcome_name(std::uint8_t o) {
    return o == no_outcome ? "" : name_of(static_cast<phase_outcome>(o));
}

std::string html(std::string_view text) {
    return svg::escape(xml_text(text));
}

std::string percent(size_t part, size_t whole) {
    if (whole == 0) return "–";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f %%", 100.0 * double(part) / double(whole));
    return buffer;
}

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
)";

const char* const colour_pass = "#2e7d32";
const char* const colour_fail = "#c62828";
const char* const colour_aborted = "#f9a825";

}  // namespace

struct summary::rows {
    size_t count = 0;
    std::vector<std::int8_t> board;
    std::string text;                     // each run's serial then its date
    std::vector<std::uint32_t> text_end;  // two per run: where its serial ends, where its date ends
    std::vector<std::uint8_t> result;
    std::vector<std::int32_t> error_count;
    std::vector<std::string> phase_names;
    std::vector<std::uint8_t> phases;  // count x phase_names, row by row (grown when a new name comes)
    std::vector<value_column> columns;

    rows() : phase_names(record::phase_names()) {
        for (const measurement_kind& k : measurement_names()) columns.push_back({k.name, k.units, {}});
    }

    std::string_view serial(size_t i) const {
        const size_t begin = i == 0 ? 0 : text_end[2 * i - 1];
        return std::string_view(text).substr(begin, text_end[2 * i] - begin);
    }
    std::string_view date(size_t i) const {
        return std::string_view(text).substr(text_end[2 * i], text_end[2 * i + 1] - text_end[2 * i]);
    }
    std::uint8_t phase_at(size_t run, size_t ph) const { return phases[run * phase_names.size() + ph]; }

    size_t phase_index(const std::string& name) {
        for (size_t i = 0; i < phase_names.size(); ++i)
            if (phase_names[i] == name) return i;
        // A phase no record had so far: widen every row by one.
        const size_t old_width = phase_names.size();
        phase_names.push_back(name);
        std::vector<std::uint8_t> wider(count * phase_names.size(), no_outcome);
        for (size_t r = 0; r < count; ++r)
            std::copy_n(phases.begin() + static_cast<long>(r * old_width), old_width,
                        wider.begin() + static_cast<long>(r * phase_names.size()));
        phases.swap(wider);
        return old_width;
    }

    value_column& column(const measurement& m) {
        for (value_column& c : columns)
            if (c.name == m.name) return c;
        columns.push_back({m.name, m.units, std::deque<double>(count, no_value)});
        return columns.back();
    }
};

summary::summary() : rows_(std::make_unique<rows>()) {}
summary::~summary() = default;

void summary::add(const run_record& r) {
    rows& t = *rows_;
    const size_t run = t.count;
    t.board.push_back(r.board_number && *r.board_number >= 0 && *r.board_number <= 127
                          ? static_cast<std::int8_t>(*r.board_number)
                          : no_board);
    t.text += r.dut_id;
    t.text_end.push_back(static_cast<std::uint32_t>(t.text.size()));
    t.text += r.start_time;
    t.text_end.push_back(static_cast<std::uint32_t>(t.text.size()));
    t.result.push_back(static_cast<std::uint8_t>(r.result));
    t.error_count.push_back(r.error_count ? *r.error_count : no_count);
    for (const phase& p : r.phases) t.phase_index(p.name);  // every name known before the row is laid
    t.phases.resize((run + 1) * t.phase_names.size(), no_outcome);
    for (value_column& c : t.columns) c.values.push_back(no_value);
    for (const phase& p : r.phases) {
        t.phases[run * t.phase_names.size() + t.phase_index(p.name)] = static_cast<std::uint8_t>(p.result);
        for (const measurement& m : p.measurements) {
            value_column& c = t.column(m);
            if (c.values.size() == run) c.values.push_back(no_value);  // a column new with this run
            c.values[run] = m.value;
        }
    }
    t.count = run + 1;
}

namespace {

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + path.string());
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) throw std::runtime_error("writing " + path.string() + " failed");
}

}  // namespace

void summary::write(const std::filesystem::path& outdir, const limits& l) const {
    const rows& t = *rows_;
    std::filesystem::create_directories(outdir);

    // summary.csv, written a block at a time.
    const std::filesystem::path csv_path = outdir / "summary.csv";
    std::ofstream csv_file(csv_path, std::ios::binary | std::ios::trunc);
    if (!csv_file) throw std::runtime_error("cannot create " + csv_path.string());
    std::string csv;
    auto flush = [&] {
        csv_file.write(csv.data(), static_cast<std::streamsize>(csv.size()));
        csv.clear();
    };
    csv += "board,serial,date,outcome,error_count";
    for (const std::string& name : t.phase_names) csv += "," + name;
    for (const value_column& c : t.columns) csv += "," + c.name;
    csv += "\r\n";
    for (size_t i = 0; i < t.count; ++i) {
        if (t.board[i] != no_board) csv += std::to_string(t.board[i]);
        csv += ',';
        csv_field(csv, t.serial(i));
        csv += ',';
        csv_field(csv, t.date(i));
        csv += ',';
        csv += name_of(static_cast<outcome>(t.result[i]));
        csv += ',';
        if (t.error_count[i] != no_count) csv += std::to_string(t.error_count[i]);
        for (size_t p = 0; p < t.phase_names.size(); ++p) {
            csv += ',';
            csv += phase_outcome_name(t.phase_at(i, p));
        }
        for (const value_column& c : t.columns) {
            csv += ',';
            if (!std::isnan(c.values[i])) csv += number_text(c.values[i]);
        }
        csv += "\r\n";
        if (csv.size() > 60000) flush();
    }
    flush();
    csv_file.close();
    if (!csv_file) throw std::runtime_error("writing " + csv_path.string() + " failed");

    // summary.html
    size_t passed = 0, failed = 0, aborted = 0;
    std::string_view first_date, last_date;
    for (size_t i = 0; i < t.count; ++i) {
        switch (static_cast<outcome>(t.result[i])) {
            case outcome::pass:
                ++passed;
                break;
            case outcome::fail:
                ++failed;
                break;
            case outcome::aborted:
                ++aborted;
                break;
        }
        const std::string_view d = t.date(i);
        if (d.empty()) continue;
        if (first_date.empty() || d < first_date) first_date = d;
        if (last_date.empty() || d > last_date) last_date = d;
    }

    std::string page;
    page +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
        "<title>ktr620test: summary of " +
        std::to_string(t.count) + " runs</title>\n<style>" + page_style + "</style>\n</head>\n<body>\n";
    page += "<h1>ktr620test: summary of " + std::to_string(t.count) + " run" + (t.count == 1 ? "" : "s") +
            "</h1>\n";
    page += "<p class=\"sub\">";
    if (!first_date.empty()) page += "From " + html(first_date) + " to " + html(last_date) + ". ";
    page += "Every run's row is in summary.csv beside this page.</p>\n";

    // The yield.
    page += "<h2>Yield</h2>\n<table>\n";
    auto yield_row = [&](const char* cls, const char* label, size_t n) {
        page += std::string("<tr><td class=\"") + cls + "\">" + label + "</td><td class=\"n\">" +
                std::to_string(n) + "</td><td class=\"n\">" + percent(n, t.count) + "</td></tr>\n";
    };
    yield_row("pass", "Passed", passed);
    yield_row("fail", "Failed", failed);
    yield_row("aborted", "Aborted (no verdict)", aborted);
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
    std::vector<svg::bar> by_phase;
    for (size_t p = 0; p < t.phase_names.size(); ++p) {
        size_t f = 0, a = 0;
        for (size_t i = 0; i < t.count; ++i) {
            const std::uint8_t o = t.phase_at(i, p);
            f += o == static_cast<std::uint8_t>(phase_outcome::fail);
            a += o == static_cast<std::uint8_t>(phase_outcome::aborted);
        }
        by_phase.push_back({t.phase_names[p], {{double(f), colour_fail}, {double(a), colour_aborted}}});
    }
    page += svg::bar_chart(by_phase, 900);

    // Each measurement's spread.
    page +=
        "<h2>Measurements over the runs</h2>\n<p class=\"sub\">Each run's value: a dot (a histogram when "
        "there are more than " +
        std::to_string(svg::max_dots) +
        " values); beneath, the box from the first to the third quartile, the median and the extremes; the "
        "limits in red.</p>\n";
    std::string constant;
    for (const value_column& c : t.columns) {
        const auto found = l.find(c.name);
        const bounds b = found == l.end() ? bounds{} : found->second;
        const std::vector<double> values(c.values.begin(), c.values.end());
        const svg::spread_stats st = svg::stats_of(values, b);
        if (st.n == 0 && !b.min && !b.max) continue;
        const std::string title = html(c.name) + (c.units.empty() ? "" : " (" + html(c.units) + ")");
        if (st.n > 0 && st.min == st.max && !b.min && !b.max) {
            // The same value in every run, nothing to judge it by: one line, no plot.
            constant += "<tr><td>" + title + "</td><td class=\"n\">" + svg::tick_label(st.min) +
                        "</td><td>in all " + std::to_string(st.n) + " runs that have it</td></tr>\n";
            continue;
        }
        page += "<h3>" + title + "</h3>\n";
        page += "<p class=\"stats\">" + std::to_string(st.n) + " value" + (st.n == 1 ? "" : "s");
        if (st.n)
            page += "; min " + svg::tick_label(st.min) + ", median " + svg::tick_label(st.median) + ", max " +
                    svg::tick_label(st.max);
        if (b.min || b.max)
            page += "; <b class=\"" + std::string(st.below + st.above ? "out" : "") + "\">" +
                    std::to_string(st.below + st.above) + " outside the limits</b>";
        page += "</p>\n";
        page += svg::spread_plot(values, st, b, c.units, 900);
    }
    if (!constant.empty()) page += "<h3>The same in every run</h3>\n<table>\n" + constant + "</table>\n";
    page += "</body>\n</html>\n";
    write_file(outdir / "summary.html", page);
}

}  // namespace record
