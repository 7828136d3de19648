// One measurement over the range: a histogram with its limits, an
// individuals control chart in time order (mean, ±3σ, the points outside
// the limits or the band marked, each linking to its run), mean, σ, Cp and
// Cpk against the limits, the same per station.
#include <algorithm>

#include "floor/capability.h"
#include "floor/days.h"
#include "floor/pages.h"
#include "record/number_text.h"

namespace shopfloor {

namespace {

// A mean or a σ: six digits shown, every digit in its value.
Cell stat_cell(const View& v, double x) {
    return {rounded_text(v.lang, x), record::number_text(x)};
}

// How the control chart's axis labels its points: by the day, or by the
// time when the points span less than two days (to the second when they
// span less than an hour).
enum class AxisLabel { day, minute, second };

// One format is chosen for the whole axis, from the earliest and latest start time rather than the
// first and last element, so the result doesn't depend on the order of the points. The borders are
// strict: a span of 59 minutes gives seconds, exactly one hour gives minutes, 47 hours still gives
// minutes, and exactly 48 hours gives days.
AxisLabel axis_label_of(const std::vector<MeasurementPoint>& points) {
    std::optional<std::chrono::system_clock::time_point> first, last;
    for (const MeasurementPoint& pt : points) {
        // Local times "YYYY-MM-DDTHH:MM:SS": only their span counts.
        const auto at = utc_moment(pt.start_time.substr(0, 19) + "Z");
        // A single start time that can't be read puts the whole axis on days, since the span is
        // then unknown.
        if (!at) return AxisLabel::day;
        if (!first || *at < *first) first = at;
        if (!last || *at > *last) last = at;
    }
    // With no points, first is still empty and the test stops there, before either optional is
    // dereferenced. Whenever first is set, last is set too, so one check covers both.
    if (!first || *last - *first >= std::chrono::hours(48)) return AxisLabel::day;
    return *last - *first < std::chrono::hours(1) ? AxisLabel::second : AxisLabel::minute;
}

// Cuts the label out of "YYYY-MM-DDTHH:MM:SS" by position: from "2024-03-05T14:07:09" come
// "14:07:09", "14:07" or the day. The time starts at index 11, and substr throws std::out_of_range
// on a string shorter than that, while the day branch starts at 0 and takes any length.
std::string axis_label(const View& v, AxisLabel how, const std::string& start_time) {
    switch (how) {
        case AxisLabel::second:
            return start_time.substr(11, 8);
        case AxisLabel::minute:
            return start_time.substr(11, 5);
        case AxisLabel::day:
            break;
    }
    return short_day_text(v.lang, start_time.substr(0, 10));
}

// An index that couldn't be computed shows a dash with an empty value, so it can't be mistaken for
// an index of 0. Otherwise the text has two decimals and the value keeps the unrounded number.
Cell index_cell(const View& v, const std::optional<double>& x) {
    if (!x) return {"–", ""};
    return {fixed_text(v.lang, *x, 2), record::number_text(*x)};
}

}  // namespace

Page measurements_page(Store& store, const View& v) {
    Page p;
    p.title = v.t(Text::measurement_list);
    Table t;
    t.id = "measurements";
    t.cls = "list";
    t.columns = {{v.t(Text::measurement)}};
    for (const std::string& name : store.measurement_names()) {
        Row r;
        Cell c = text_cell(name);
        // The name becomes one segment of the path, so it is encoded first; measurement_page then
        // looks it up by exact comparison.
        c.href = v.with_filters("/measurements/" + html::url_component(name));
        r.cells.push_back(c);
        t.rows.push_back(std::move(r));
    }
    // Tested before the table is moved away on the next line. The table is added even when it has
    // no rows.
    if (t.rows.empty()) p.body += "<p>" + html::escape(v.t(Text::no_data)) + "</p>\n";
    p.add(v, std::move(t));
    return p;
}

// Everything on the page comes from one MeasurementSeries: the figures and the capability table
// read its stats, the plots and the values table read its points. The points can be fewer than the
// total, so the two halves may cover different numbers of values.
Page measurement_page(Store& store, const View& v, const std::string& name) {
    const std::vector<std::string> names = store.measurement_names();
    // An unknown name ends in a 404 before the series is read, so a known name without values in
    // the range still gets its page.
    if (std::find(names.begin(), names.end(), name) == names.end())
        throw PageError(404, std::string(v.t(Text::no_measurement)) + " " + name);
    std::vector<std::string> stations;
    for (const StationRow& s : store.stations(v.today)) stations.push_back(s.station);
    // The last argument caps the points; m.total against m.points.size() below tells whether some
    // were left out.
    const MeasurementSeries m = store.measurement(name, v.from, v.to, v.station, kMeasurementPoints);

    Page p;
    p.title = std::string(v.t(Text::measurement)) + " " + name + (m.units.empty() ? "" : ", " + m.units);
    p.body += v.filter_form(stations, false);

    // The range's figures: those of the station asked for, else of all.
    MeasurementStats all;
    for (const MeasurementStats& s : m.stats)
        if (s.station.empty() || (!v.station.empty() && s.station == v.station)) {
            all = s;
            if (s.station.empty()) break;
        }
    const Capability c = capability_of(all.n, all.mean, all.sigma, m.min, m.max);
    const auto plain = [&](const std::optional<double>& x) { return optional_value_cell(v, x); };
    p.body += "<section class=\"figures\">\n";
    p.body += figure("measurement-n", v.t(Text::count), count_cell(v, all.n));
    // A mean needs one value and σ at least two. With n = 1 the page shows the mean and a dash for
    // σ; with n = 0 both are dashes.
    p.body += figure("measurement-mean", v.t(Text::mean), all.n ? stat_cell(v, all.mean) : Cell{"–", ""});
    p.body +=
        figure("measurement-sigma", v.t(Text::sigma), all.n > 1 ? stat_cell(v, all.sigma) : Cell{"–", ""});
    p.body += figure("measurement-lower", v.t(Text::lower_limit), plain(m.min));
    p.body += figure("measurement-upper", v.t(Text::upper_limit), plain(m.max));
    // Cp compares the width between both limits with 6σ, so it has no meaning with one limit and
    // its figure is left out. With limits 4 and 10 and σ 0.5 it is 6 / 3 = 2. Cpk can work from a
    // single limit, so its figure stays and shows a dash when there is no index.
    if (m.min && m.max) p.body += figure("measurement-cp", v.t(Text::cp), index_cell(v, c.cp));
    p.body += figure("measurement-cpk", v.t(Text::cpk), index_cell(v, c.cpk));
    p.body += "</section>\n";
    // Says how many points are drawn when the cap left some out: 2000 points of a total of 5000
    // give the note, equal numbers give none.
    if (m.total > static_cast<int64_t>(m.points.size()))
        p.body += "<p class=\"note\" id=\"points-shown\">" + html::escape(v.t(Text::newest_points)) + " " +
                  html::escape(count_text(v.lang, static_cast<int64_t>(m.points.size()))) + " " +
                  html::escape(v.t(Text::of)) + " " + html::escape(count_text(v.lang, m.total)) + "</p>\n";

    // The plots.
    const AxisLabel how = axis_label_of(m.points);
    std::vector<double> values;
    std::vector<charts::ChartPoint> points;
    // Fills both charts' input in one pass, in the order of m.points: bare values for the
    // histogram, and for the control chart the value, the link to the run, the description and the
    // axis label, in that order.
    for (const MeasurementPoint& pt : m.points) {
        values.push_back(pt.value);
        points.push_back({pt.value, v.link("/runs/" + std::to_string(pt.run_id)),
                          moment_text(v.lang, pt.start_time) + " · " + pt.serial + " · " + pt.station +
                              " · " + value_text(v.lang, pt.value),
                          axis_label(v, how, pt.start_time)});
    }
    const charts::Words w = v.words();
    // Without values the mean is passed as nullopt, not as a 0 that would be drawn as a real mean.
    p.body +=
        "<div class=\"plots\">\n<figure id=\"plot-histogram\"><figcaption>" +
        html::escape(v.t(Text::histogram)) + "</figcaption>\n" +
        charts::histogram(values, m.min, m.max, all.n ? std::optional<double>(all.mean) : std::nullopt, w) +
        "</figure>\n";
    // Fewer than two values have no σ, so 0 is passed in its place.
    p.body += "<figure id=\"plot-control\"><figcaption>" + html::escape(v.t(Text::control_chart)) +
              "</figcaption>\n" +
              charts::control_chart(points, all.mean, all.n > 1 ? all.sigma : 0, m.min, m.max, w) +
              "<p class=\"note\">" + html::escape(v.t(Text::control_chart_note)) + "</p></figure>\n</div>\n";

    // Capability per station.
    Table t;
    t.id = "capability";
    t.cls = "list";
    t.columns = {{v.t(Text::station)},     {v.t(Text::count), true},   {v.t(Text::mean), true},
                 {v.t(Text::sigma), true}, {v.t(Text::minimum), true}, {v.t(Text::maximum), true},
                 {v.t(Text::cp), true},    {v.t(Text::cpk), true}};
    for (const MeasurementStats& s : m.stats) {
        const Capability sc = capability_of(s.n, s.mean, s.sigma, m.min, m.max);
        Row r;
        // The row without a station stands for all of them and gets a fixed id and value, "all",
        // which don't change with the page's language.
        r.id = s.station.empty() ? "capability-all" : "capability-" + s.station;
        Cell station =
            text_cell(s.station.empty() ? v.t(Text::all) : s.station, s.station.empty() ? "all" : "");
        // Links back to this page with the same dates but narrowed to the row's station; the row
        // for all stations has no link.
        if (!s.station.empty())
            station.href = v.link(v.path(), {{"from", v.from}, {"to", v.to}, {"station", s.station}});
        // The cells follow the order of t.columns. A missing figure is a dash and not a dropped
        // cell, which would shift the rest of the row to the left; so Cp keeps its place here even
        // with one limit.
        r.cells = {station,
                   count_cell(v, s.n),
                   s.n ? stat_cell(v, s.mean) : Cell{"–", ""},
                   s.n > 1 ? stat_cell(v, s.sigma) : Cell{"–", ""},
                   s.n ? value_cell(v, s.min) : Cell{"–", ""},
                   s.n ? value_cell(v, s.max) : Cell{"–", ""},
                   m.min && m.max ? index_cell(v, sc.cp) : Cell{"–", ""},
                   index_cell(v, sc.cpk)};
        t.rows.push_back(std::move(r));
    }
    p.body += "<h2 id=\"capability-title\">" + html::escape(v.t(Text::capability)) +
              "</h2>\n<p class=\"note\">" + html::escape(v.t(Text::capability_note)) + "</p>\n";
    p.add(v, std::move(t));

    // The values drawn, newest last.
    Table values_table;
    values_table.id = "values";
    values_table.cls = "list";
    values_table.columns = {{v.t(Text::run), true}, {v.t(Text::start)},       {v.t(Text::serial)},
                            {v.t(Text::station)},   {v.t(Text::value), true}, {v.t(Text::verdict)}};
    for (const MeasurementPoint& pt : m.points) {
        Row r;
        // The run id is written as plain digits, because it is an identifier and not a quantity.
        Cell run{std::to_string(pt.run_id), std::to_string(pt.run_id)};
        run.href = v.link("/runs/" + std::to_string(pt.run_id));
        Cell serial = text_cell(pt.serial, "serial");
        if (!pt.serial.empty()) serial.href = v.link("/units/" + html::url_component(pt.serial));
        // within_limits has three states: the first test asks whether there is a judgement, the
        // second reads it. No judgement gives an empty verdict, shown as not judged and without a
        // class.
        const std::string verdict = !pt.within_limits ? "" : *pt.within_limits ? "PASS" : "FAIL";
        Cell judged{verdict == "PASS"   ? v.t(Text::within)
                    : verdict == "FAIL" ? v.t(Text::outside)
                                        : v.t(Text::not_judged),
                    verdict};
        judged.cls = verdict == "PASS" ? "pass" : verdict == "FAIL" ? "fail" : "";
        r.cells = {
            run,   moment_cell(v, pt.start_time), serial, text_cell(pt.station), value_cell(v, pt.value),
            judged};
        values_table.rows.push_back(std::move(r));
    }
    // The details element is opened before the table is added and closed after it, so these three
    // steps must stay in this order. The number in the summary is that of the points listed, not
    // m.total.
    p.body += "<details id=\"values-details\"><summary>" + html::escape(v.t(Text::value)) + " (" +
              html::escape(count_text(v.lang, static_cast<int64_t>(m.points.size()))) + ")</summary>\n";
    p.add(v, std::move(values_table));
    p.body += "</details>\n";
    return p;
}

}  // namespace shopfloor
