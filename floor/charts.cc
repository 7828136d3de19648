/*
 * Draws five kinds of chart as SVG text: stacked bars and lines by day, a pareto, a histogram and
 * a control chart. Each public function returns the placeholder of nothing() when it has no data
 * to show; otherwise it fixes the plot's edges, maps values to positions through Scale, and
 * appends elements to one string that it closes at the end. SVG paints in document order, so grids
 * are written before the marks that must lie over them. Wording and number formats come from the
 * Words argument, and no state is kept between calls.
 */
#include "floor/charts.h"

#include <algorithm>
#include <cmath>

#include "floor/capability.h"
#include "record/number_text.h"
#include "record/svg_plot.h"

namespace shopfloor::charts {

namespace {

using record::svg::escape;
using record::svg::nice_ticks;
using record::svg::open_svg;
using record::svg::px;

// The width of every chart here; heights are chosen chart by chart.
constexpr int kWidth = 640;

// A linear map. SVG's y grows downwards, so vertical scales take the bottom edge as `from` and the
// top edge as `to`: with 0..10 onto 240..34, the value 5 lands at 137.
struct Scale {
    double lo, hi, from, to;  // values lo..hi onto from..to
    double operator()(double v) const {
        // A range of no width would divide by zero; its values go to the middle instead.
        return hi == lo ? (from + to) / 2 : from + (v - lo) / (hi - lo) * (to - from);
    }
};

// `content` is escaped here, so callers pass it raw. `anchor` and `cls` are pasted in as they are
// and must already be fit for an attribute.
std::string text_at(double x, double y, const std::string& content, const char* anchor = "start",
                    const std::string& cls = {}) {
    return "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" text-anchor=\"" + anchor + "\"" +
           (cls.empty() ? "" : " class=\"" + cls + "\"") + ">" + escape(content) + "</text>\n";
}

// `attributes` is pasted unescaped and must be complete name="value" pairs.
std::string line(double x1, double y1, double x2, double y2, const std::string& attributes) {
    return "<line x1=\"" + px(x1) + "\" y1=\"" + px(y1) + "\" x2=\"" + px(x2) + "\" y2=\"" + px(y2) + "\" " +
           attributes + "/>\n";
}

// The placeholder for a chart without data: the usual width, with one centred message.
std::string nothing(const Words& w, int height) {
    return open_svg(kWidth, height, "chart empty") +
           text_at(kWidth / 2.0, height / 2.0, w.nothing, "middle") + "</svg>\n";
}

// Characters, not bytes, of UTF-8 text: how wide a label is.
size_t characters(const std::string& s) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "3σ" is three bytes but
    // two characters.
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The legend across the top: a swatch and a name per series.
std::string legend(const std::vector<Series>& series, double left) {
    std::string s;
    double x = left;
    for (const Series& se : series) {
        s += "<rect x=\"" + px(x) + "\" y=\"6\" width=\"12\" height=\"12\" fill=\"" + escape(se.colour) +
             "\"/>\n";
        s += text_at(x + 17, 16.5, se.name);
        // Moves on by an estimated width: 30 for swatch and gaps plus 7.8 a character, so a name
        // of 5 characters takes 69. The estimate stops growing at 40 characters.
        x += 30 + 7.8 * static_cast<double>(std::min<size_t>(characters(se.name), 40));
    }
    return s;
}

// The y axis's ticks and grid from 0 to the last tick at or above `most`.
struct Axis {
    std::vector<double> ticks;
    double top;
};
// Gives a scale that reaches at least `most`, so the tallest bar stays inside the plot.
Axis axis_to(double most) {
    Axis a;
    // At least 1, so that the range is not empty when every count is 0.
    a.ticks = nice_ticks(0, std::max(most, 1.0), 5);
    // The ticks may end below `most`; one more step then covers it. With ticks 0, 5, 10 and a
    // `most` of 12, the tick 15 is added and becomes the top.
    if (a.ticks.empty() || a.ticks.back() < most) {
        // With fewer than two ticks there is no spacing to copy, so the step is `most` itself, or
        // 1 if that is larger.
        const double step = a.ticks.size() > 1 ? a.ticks[1] - a.ticks[0] : std::max(most, 1.0);
        a.ticks.push_back((a.ticks.empty() ? 0 : a.ticks.back()) + step);
    }
    a.top = a.ticks.back();
    return a;
}

// Which days are labelled on an axis of n days: about eight of them.
bool labelled(size_t i, size_t n) {
    // Division by 8 rounded up: 8 days label every day, 9 every second, 30 every fourth, which is
    // eight labels. The max keeps the remainder below from dividing by zero.
    const size_t every = std::max<size_t>(1, (n + 7) / 8);
    return i % every == 0;
}

}  // namespace

// Goes over the days twice: the tallest stack has to be known before the axis, and the axis before
// any bar. A series may hold fewer values than there are days; the missing ones count as 0.
std::string stacked_days(const std::vector<std::string>& days, const std::vector<Series>& series,
                         const Words& w) {
    const int height = 270, left = 52, right = kWidth - 12, top = 34, bottom = height - 30;
    double most = 0;
    for (size_t d = 0; d < days.size(); ++d) {
        // Only positive values are summed, just as only those are drawn below, so the axis fits
        // the visible stack.
        double sum = 0;
        for (const Series& se : series)
            if (d < se.values.size() && se.values[d] > 0) sum += se.values[d];
        most = std::max(most, sum);
    }
    if (days.empty()) return nothing(w, height);
    const Axis a = axis_to(most);
    const Scale y{0, a.top, double(bottom), double(top)};
    // Divides by the number of days, so the return for an empty list must stay ahead of it.
    const double column = double(right - left) / double(days.size());
    // A bar fills 78% of its column but never gets thinner than 1. With 30 days a column is 19.2
    // wide and the bar about 15.
    const double bar = std::max(1.0, column * 0.78);
    std::string s = open_svg(kWidth, height, "chart stacked");
    s += legend(series, left);
    for (double t : a.ticks) {
        s += line(left, y(t), right, y(t), "stroke=\"#ddd\"");
        s += text_at(left - 6, y(t) + 4, w.number(t), "end");
    }
    for (size_t d = 0; d < days.size(); ++d) {
        const double x = left + column * double(d) + (column - bar) / 2;
        // The height stacked so far on this day, in values and not in pixels.
        double at = 0;
        for (const Series& se : series) {
            const double v = d < se.values.size() ? se.values[d] : 0;
            // Skips NaN as well as zero and negative values.
            if (!(v > 0)) continue;
            // A rect is placed by its upper edge, hence y(at + v). With 3 already stacked and v =
            // 2 it spans the values 3 to 5.
            s += "<rect x=\"" + px(x) + "\" y=\"" + px(y(at + v)) + "\" width=\"" + px(bar) + "\" height=\"" +
                 px(y(at) - y(at + v)) + "\" fill=\"" + escape(se.colour) + "\" data-day=\"" +
                 escape(days[d]) + "\" data-series=\"" + escape(se.name) + "\" data-value=\"" +
                 record::number_text(v) + "\"><title>" +
                 escape(w.day(days[d]) + ": " + se.name + " " + w.number(v)) + "</title></rect>\n";
            at += v;
        }
        if (labelled(d, days.size())) s += text_at(x + bar / 2, bottom + 18, w.day(days[d]), "middle");
    }
    s += line(left, bottom, right, bottom, "stroke=\"#444\"");
    return s + "</svg>\n";
}

// Draws each series as shares on a fixed scale of 0 to 1. NaN stands for a day without a value and
// breaks the line; days past the end of a shorter series are treated the same way.
std::string day_lines(const std::vector<std::string>& days, const std::vector<Series>& series,
                      const Words& w) {
    const int height = 270, left = 66, right = kWidth - 12, top = 34, bottom = height - 30;
    if (days.empty()) return nothing(w, height);
    const Scale y{0, 1, double(bottom), double(top)};
    const double column = double(right - left) / double(days.size());
    // Points sit in the middle of their day's column, where the day's label is centred too.
    const auto x = [&](size_t d) { return left + column * (double(d) + 0.5); };
    std::string s = open_svg(kWidth, height, "chart lines");
    s += legend(series, left);
    for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        s += line(left, y(t), right, y(t), "stroke=\"#ddd\"");
        s += text_at(left - 6, y(t) + 4, w.percent(t), "end");
    }
    for (size_t k = 0; k < series.size(); ++k) {
        const Series& se = series[k];
        const std::string dash = k == 0 ? " stroke-dasharray=\"6 4\"" : "";
        std::string points;
        // Writes out the stretch collected so far and starts a new one. A space in `points` means
        // at least two points; a lone one makes no line and shows only as its circle. The shares
        // 0.9, 0.8, NaN, 1 give one line of two points and a single circle.
        const auto flush = [&] {
            if (points.find(' ') != std::string::npos)
                s += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + escape(se.colour) +
                     "\" stroke-width=\"2\"" + dash + "/>\n";
            points.clear();
        };
        for (size_t d = 0; d < days.size(); ++d) {
            const double v = d < se.values.size() ? se.values[d] : NAN;
            if (std::isnan(v)) {
                flush();
                continue;
            }
            points += (points.empty() ? "" : " ") + px(x(d)) + "," + px(y(v));
        }
        // The last stretch has no NaN after it to end it.
        flush();
        // The circles come in a second pass so that they lie over the whole line.
        for (size_t d = 0; d < days.size(); ++d) {
            const double v = d < se.values.size() ? se.values[d] : NAN;
            if (std::isnan(v)) continue;
            s += "<circle cx=\"" + px(x(d)) + "\" cy=\"" + px(y(v)) + "\" r=\"3.5\" fill=\"" +
                 escape(se.colour) + "\" data-day=\"" + escape(days[d]) + "\" data-series=\"" +
                 escape(se.name) + "\" data-value=\"" + record::number_text(v) + "\"><title>" +
                 escape(w.day(days[d]) + ": " + se.name + " " + w.percent(v)) + "</title></circle>\n";
        }
    }
    for (size_t d = 0; d < days.size(); ++d)
        if (labelled(d, days.size())) s += text_at(x(d), bottom + 18, w.day(days[d]), "middle");
    s += line(left, bottom, right, bottom, "stroke=\"#444\"");
    return s + "</svg>\n";
}

// Draws one row per bar in the order given, without sorting: the label, the bar under it, and the
// count to its right. The shares are of `total`, so the cumulative line reaches 100% only if the
// bars add up to it.
std::string pareto(const std::vector<ParetoBar>& bars, double total, const Words& w) {
    const int row = 44, left = 8, right = kWidth - 120, top = 30;
    const int bottom = top + row * static_cast<int>(bars.size());
    const int height = bottom + 26;
    // The test on `total` also refuses NaN and protects the divisions by it below.
    if (bars.empty() || !(total > 0)) return nothing(w, 80);
    // One scale for the bars and the cumulative line: a share of the runs
    // that did not pass, its percent along the top and its count of runs
    // along the bottom, so that each bar is drawn as its label says.
    const Scale x{0, 1, double(left), double(right)};
    std::string s = open_svg(kWidth, height, "chart pareto");
    for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        s += line(x(t), top - 8, x(t), bottom, "stroke=\"#e4e4e4\"");
        s += text_at(x(t), top - 12, w.percent(t), t == 0 ? "start" : t == 1 ? "end" : "middle", "axis");
    }
    s += line(left, bottom, right, bottom, "stroke=\"#444\"");
    for (double t : nice_ticks(0, total, 6)) {
        if (t != std::round(t) || t > total) continue;  // whole runs only
        // Counts are placed on the percent scale: of 40 runs, the tick for 10 stands under 25%.
        const double at = x(t / total);
        s += line(at, bottom, at, bottom + 5, "stroke=\"#444\"");
        // The outermost labels are anchored inwards so that they do not stick out past the ends of
        // the axis.
        s += text_at(at, bottom + 19, w.number(t), t == 0 ? "start" : at > right - 12 ? "end" : "middle",
                     "axis count");
    }
    double cumulative = 0;
    std::string points;
    for (size_t i = 0; i < bars.size(); ++i) {
        const ParetoBar& b = bars[i];
        const double y = top + row * double(i);
        // A long label cut to what the width holds (the whole in its
        // tooltip and in the table beside the plot).
        std::string label = b.label;
        // Labels of up to 72 characters stay whole; longer ones keep 70 and get an ellipsis.
        if (characters(label) > 72) {
            size_t cut = 0;
            // Each pass takes one leading byte and then its continuation bytes, so the cut never
            // splits a character. The label has more than 72 characters here, so 70 passes cannot
            // run past its end.
            for (size_t k = 0; k < 70; ++k) {
                ++cut;
                while (cut < label.size() && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80) ++cut;
            }
            label = label.substr(0, cut) + "…";
        }
        // A count of 10 out of 40 ends at 8 + 0.25 * 512 = 136.
        const double end = x(b.count / total);
        s += "<text x=\"" + px(left) + "\" y=\"" + px(y + 14) + "\" class=\"label\">" + escape(label) +
             "<title>" + escape(b.label) + "</title></text>\n";
        // At least 1 wide, so that a tiny share still shows.
        s += "<rect x=\"" + px(left) + "\" y=\"" + px(y + 20) + "\" width=\"" + px(std::max(1.0, end - left)) +
             "\" height=\"16\" fill=\"" + kFail + "\" class=\"bar\" data-value=\"" +
             record::number_text(b.count) + "\"><title>" +
             escape(b.label + ": " + w.number(b.count) + " (" + w.percent(b.count / total) + ")") +
             "</title></rect>\n";
        // Starts from the bar as drawn, its minimum width included.
        s += text_at(std::max(end, left + 1.0) + 6, y + 33,
                     w.number(b.count) + " (" + w.percent(b.count / total) + ")");
        cumulative += b.count;
        // The running share includes this bar. The bar covers y + 20 to y + 36, so y + 28 is its
        // middle.
        points += (points.empty() ? "" : " ") + px(x(cumulative / total)) + "," + px(y + 28);
    }
    s += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"#222\" stroke-width=\"1.5\"/>\n";
    // Starts again from 0: the dots repeat the sums in a pass of their own so that they lie over
    // the line.
    cumulative = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
        cumulative += bars[i].count;
        const double share = cumulative / total;
        s += "<circle cx=\"" + px(x(share)) + "\" cy=\"" + px(top + row * double(i) + 28) +
             "\" r=\"3\" fill=\"#222\" class=\"cumulative\" data-value=\"" + record::number_text(share) +
             "\"><title>" + escape(w.percent(share)) + "</title></circle>\n";
    }
    return s + "</svg>\n";
}

namespace {

// The range a measurement's plot shows: its values, its limits and its
// mean ± 3σ band, with a margin.
void value_range(const std::vector<double>& values, std::initializer_list<std::optional<double>> more,
                 double& lo, double& hi) {
    // Starts the wrong way round, so the first finite value replaces both ends.
    lo = INFINITY, hi = -INFINITY;
    for (double v : values)
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    for (const auto& m : more)
        if (m && std::isfinite(*m)) lo = std::min(lo, *m), hi = std::max(hi, *m);
    // Still infinite means nothing finite was found; the plot then gets 0..1 before its margin.
    if (!std::isfinite(lo)) lo = 0, hi = 1;
    // 6% on each side: 10..20 becomes 9.4..20.6.
    double margin = (hi - lo) * 0.06;
    // When all values are equal the margin comes from their size, or is 1 at zero: 20 alone gives
    // 19..21. This keeps `hi` above `lo`, which the histogram divides by.
    if (margin == 0) margin = std::abs(lo) > 0 ? std::abs(lo) * 0.05 : 1;
    lo -= margin, hi += margin;
}

}  // namespace

// Sorts the finite values into equal bins. Each bin counts values within and outside the limits
// separately, so a bin that a limit runs through shows both colours. The limits widen the range
// shown; the mean is only marked.
std::string histogram(const std::vector<double>& values, std::optional<double> lower,
                      std::optional<double> upper, std::optional<double> mean, const Words& w) {
    const int height = 294, left = 44, right = kWidth - 16, top = 54, bottom = height - 32;
    size_t n = 0;
    for (double v : values) n += std::isfinite(v);
    if (n == 0) return nothing(w, 120);
    double lo, hi;
    value_range(values, {lower, upper}, lo, hi);
    // Twice the square root of the count, held to 8..40: 9 values give 8 bins, 100 give 20, and
    // 400 or more give 40.
    const int bins = std::clamp(static_cast<int>(std::sqrt(double(n)) * 2), 8, 40);
    std::vector<size_t> within(bins, 0), out(bins, 0);
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        // Over 0..10 with 20 bins, 3.2 falls in bin 6. A value at `hi` would give the index
        // `bins`, one past the end; the clamp puts it in the last bin.
        const int k = std::clamp(static_cast<int>((v - lo) / (hi - lo) * bins), 0, bins - 1);
        // A value equal to a limit counts as within, as in mark_of.
        ++((lower && v < *lower) || (upper && v > *upper) ? out : within)[static_cast<size_t>(k)];
    }
    size_t most = 1;
    // The two counts are stacked, so their sum decides the height.
    for (int k = 0; k < bins; ++k) most = std::max(most, within[k] + out[k]);
    const Axis a = axis_to(double(most));
    const Scale x{lo, hi, double(left), double(right)};
    const Scale y{0, a.top, double(bottom), double(top)};
    std::string s = open_svg(kWidth, height, "chart histogram");
    for (double t : a.ticks) {
        s += line(left, y(t), right, y(t), "stroke=\"#e4e4e4\"");
        s += text_at(left - 6, y(t) + 4, w.number(t), "end");
    }
    for (int k = 0; k < bins; ++k) {
        const double x0 = x(lo + (hi - lo) * k / bins), x1 = x(lo + (hi - lo) * (k + 1) / bins);
        const std::string range =
            w.number(lo + (hi - lo) * k / bins) + " … " + w.number(lo + (hi - lo) * (k + 1) / bins);
        double at = 0;
        // Values within the limits come first, which puts those outside on top of them.
        for (const auto& [count, colour] : {std::pair{within[k], kBlue}, std::pair{out[k], kFail}}) {
            if (count == 0) continue;
            // Inset by half a unit on each side, which leaves a gap of 1 between neighbouring
            // bins.
            s += "<rect x=\"" + px(x0 + 0.5) + "\" y=\"" + px(y(at + double(count))) + "\" width=\"" +
                 px(std::max(0.5, x1 - x0 - 1)) + "\" height=\"" + px(y(at) - y(at + double(count))) +
                 "\" fill=\"" + colour + "\" data-value=\"" + std::to_string(count) + "\"><title>" +
                 escape(range + ": " + w.number(double(count))) + "</title></rect>\n";
            at += double(count);
        }
    }
    s += line(left, bottom, right, bottom, "stroke=\"#444\"");
    for (double t : nice_ticks(lo, hi, 6)) {
        s += line(x(t), bottom, x(t), bottom + 5, "stroke=\"#444\"");
        s += text_at(x(t), bottom + 19, w.number(t), "middle");
    }
    // Each line's name above the plot, in the lowest of three rows where
    // it does not run into a name placed before it.
    std::vector<std::vector<std::pair<double, double>>> rows(3);
    // Draws one vertical line with its name and reserves the room the name takes in `rows`, so the
    // order of the calls decides who gets the lowest row.
    const auto marker = [&](double v, const std::string& name, const char* colour, const char* dash) {
        s += line(x(v), top - 6, x(v), bottom,
                  std::string("stroke=\"") + colour + "\" stroke-width=\"2\"" + dash);
        const std::string label = name + " " + w.number(v);
        // Half the label's estimated width: 46 for 10 characters.
        const double half = 4.2 * double(characters(label)) + 4;
        // Near an edge the label is pushed inwards while its line stays at the value. std::clamp
        // needs `half` to be no more than half of kWidth, which holds for labels of up to 75
        // characters.
        const double at = std::clamp(x(v), half, kWidth - half);
        size_t row = 0;
        // Moves up while the label overlaps one in this row: 150..242 runs into 100..192. The last
        // row is taken without a test, so the index stays valid.
        while (row + 1 < rows.size() &&
               std::any_of(rows[row].begin(), rows[row].end(),
                           [&](const auto& taken) { return at - half < taken.second && taken.first < at + half; }))
            ++row;
        rows[row].push_back({at - half, at + half});
        // Rows 0, 1 and 2 have their baselines at 44, 29 and 14.
        s += "<text x=\"" + px(at) + "\" y=\"" + px(top - 10 - 15.0 * double(row)) +
             "\" text-anchor=\"middle\" fill=\"" + colour + "\">" + escape(label) + "</text>\n";
    };
    if (lower) marker(*lower, w.lower, kFail, " stroke-dasharray=\"6 3\" class=\"limit\"");
    if (upper) marker(*upper, w.upper, kFail, " stroke-dasharray=\"6 3\" class=\"limit\"");
    if (mean) marker(*mean, w.mean, kPass, "");
    return s + "</svg>\n";
}

// Plots the points in the order given, one column each. The marks are judged by mark_of with the
// same mean, sigma and limits that are drawn as lines, so picture and colours agree.
std::string control_chart(const std::vector<ChartPoint>& points, double mean, double sigma,
                          std::optional<double> lower, std::optional<double> upper, const Words& w) {
    const int height = 300, left = 56, right = kWidth - 64, top = 16, bottom = height - 32;
    if (points.empty()) return nothing(w, 120);
    std::vector<double> values;
    for (const ChartPoint& p : points) values.push_back(p.value);
    // False for a sigma of 0 or NaN: no band is drawn or added to the range, and mark_of reports
    // none of the points as outside it.
    const bool band = sigma > 0;
    double lo, hi;
    // Limits, mean and band count towards the range, so their lines stay in the plot even when no
    // value comes near them.
    value_range(values,
                {lower, upper, std::optional<double>(mean),
                 band ? std::optional<double>(mean - 3 * sigma) : std::nullopt,
                 band ? std::optional<double>(mean + 3 * sigma) : std::nullopt},
                lo, hi);
    const Scale y{lo, hi, double(bottom), double(top)};
    const double step = double(right - left) / double(points.size());
    const auto x = [&](size_t i) { return left + step * (double(i) + 0.5); };
    std::string s = open_svg(kWidth, height, "chart control");
    for (double t : nice_ticks(lo, hi, 8)) {
        s += line(left, y(t), right, y(t), "stroke=\"#eee\"");
        s += text_at(left - 6, y(t) + 4, w.number(t), "end");
    }
    // Draws one horizontal line and its name in the margin right of the plot. Only `name` is
    // escaped.
    const auto level = [&](double v, const std::string& name, const char* colour, const char* attributes) {
        s += line(left, y(v), right, y(v), std::string("stroke=\"") + colour + "\" " + attributes);
        s += "<text x=\"" + px(right + 4) + "\" y=\"" + px(y(v) + 4) + "\" fill=\"" + colour + "\">" +
             escape(name) + "</text>\n";
    };
    level(mean, w.mean, kPass, "stroke-width=\"1.5\" class=\"mean\"");
    if (band) {
        level(mean + 3 * sigma, "+3σ", kBand, "stroke-dasharray=\"4 3\" class=\"band\"");
        level(mean - 3 * sigma, "−3σ", kBand, "stroke-dasharray=\"4 3\" class=\"band\"");
    }
    if (lower) level(*lower, w.lower, kFail, "stroke-width=\"2\" stroke-dasharray=\"8 4\" class=\"limit\"");
    if (upper) level(*upper, w.upper, kFail, "stroke-width=\"2\" stroke-dasharray=\"8 4\" class=\"limit\"");
    std::string path;
    for (size_t i = 0; i < points.size(); ++i)
        path += (i ? " " : "") + px(x(i)) + "," + px(y(points[i].value));
    // A single point has nothing to be joined to and shows only as its mark.
    if (points.size() > 1)
        s += "<polyline points=\"" + path + "\" fill=\"none\" stroke=\"#90a4ae\" stroke-width=\"1\"/>\n";
    for (size_t i = 0; i < points.size(); ++i) {
        const ChartPoint& p = points[i];
        const Mark m = mark_of(p.value, mean, sigma, lower, upper);
        const std::string cls = m == Mark::outside_limits ? "point outside-limits"
                                : m == Mark::outside_band ? "point outside-band"
                                                          : "point";
        const std::string title = "<title>" + escape(p.title) + "</title>";
        std::string mark;
        // Outside the band is told by shape as well as colour: a diamond whose corners are 5 from
        // the centre. All other points are circles, larger and in the failure colour when outside
        // the limits.
        if (m == Mark::outside_band) {
            const double cx = x(i), cy = y(p.value);
            mark = "<polygon points=\"" + px(cx) + "," + px(cy - 5) + " " + px(cx + 5) + "," + px(cy) + " " +
                   px(cx) + "," + px(cy + 5) + " " + px(cx - 5) + "," + px(cy) + "\" fill=\"" + kBand +
                   "\" class=\"" + cls + "\" data-value=\"" + record::number_text(p.value) + "\">" + title +
                   "</polygon>";
        } else {
            mark = "<circle cx=\"" + px(x(i)) + "\" cy=\"" + px(y(p.value)) + "\" r=\"" +
                   (m == Mark::outside_limits ? "4.5" : "3") + "\" fill=\"" +
                   (m == Mark::outside_limits ? kFail : kBlue) + "\" class=\"" + cls + "\" data-value=\"" +
                   record::number_text(p.value) + "\">" + title + "</circle>";
        }
        // The mark is built first so that it can be wrapped in a link when the point has one.
        s += p.href.empty() ? mark + "\n" : "<a href=\"" + escape(p.href) + "\">" + mark + "</a>\n";
    }
    s += line(left, bottom, right, bottom, "stroke=\"#444\"");
    // `day` is printed as given, whereas the charts by day pass theirs through w.day. A point with
    // an empty `day` gets no label even when its turn comes.
    for (size_t i = 0; i < points.size(); ++i)
        if (labelled(i, points.size()) && !points[i].day.empty())
            s += text_at(x(i), bottom + 18, points[i].day, "middle");
    return s + "</svg>\n";
}

}  // namespace shopfloor::charts
