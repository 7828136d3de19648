// The pictures of summary.html as inline SVG: a horizontal bar chart and
// the spread of one measurement over the runs with its limits drawn.  Each
// picture is one <svg> element, well-formed XML, sized by itself, with no
// script and no reference outside itself.
#ifndef RECORD_SVG_PLOT_H
#define RECORD_SVG_PLOT_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "record/limits.h"

namespace record::svg {

// `text` with & < > " ' written as entities, for text and attributes.
std::string escape(std::string_view text);

// About `count` round tick values (1, 2 or 5 times a power of ten) within
// [lo, hi], ascending.
std::vector<double> nice_ticks(double lo, double hi, int count);

// A number as a tick label: six digits at most, without trailing zeros
// ("20", "0.25", "37.3832"), a whole number in full ("4194304").
std::string tick_label(double value);

// A coordinate with one decimal: enough for a screen, short in the page.
std::string px(double v);

// The opening <svg> tag of a picture drawn in `width` x `height` units,
// that many pixels wide unless a style sheet scales it (its viewBox).
std::string open_svg(int width, int height, std::string_view cls);

// One bar of a horizontal bar chart: its label and its stacked parts.
struct BarPart {
    double value;
    std::string colour;
};
struct Bar {
    std::string label;
    std::vector<BarPart> parts;
};
std::string bar_chart(const std::vector<Bar>& bars, int width);
// The same with each bar's total written by `total` (a page's language).
std::string bar_chart(const std::vector<Bar>& bars, int width,
                      const std::function<std::string(double)>& total);

// What a spread plot shows of its values (NaN ones left out).
struct SpreadStats {
    size_t n = 0;
    double min = 0, q1 = 0, median = 0, q3 = 0, max = 0;
    size_t below = 0, above = 0;  // outside the limits
};
SpreadStats stats_of(std::vector<double> values, const Bounds& b);

// The spread of one measurement's values: each value as a dot (jittered
// across) when there are few, a histogram when there are many (the values
// outside the limits in red, every bin that holds a value at least 3
// pixels high, each bin's count in its tooltip), a box plot
// (quartiles, median, whiskers to the extremes) beneath, the limits as red
// dashed lines with their values.
std::string spread_plot(const std::vector<double>& values, const Bounds& b, const std::string& units,
                        int width);
// The same with the values' stats_of(values, b) already at hand.
std::string spread_plot(const std::vector<double>& values, const SpreadStats& st, const Bounds& b,
                        const std::string& units, int width);

// Above this many values a spread plot draws a histogram, not dots, so
// that the page stays small whatever the number of runs.
constexpr size_t max_dots = 400;

}  // namespace record::svg

#endif
