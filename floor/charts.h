// The floor pages' plots as inline SVG, drawn as summary.html's are
// (record/svg_plot.h: its ticks, labels and escaping): each one <svg>
// element, well-formed XML, drawn in its own units (viewBox) so that a
// style sheet can make it as wide as the page, with no script and no
// reference outside itself but its points' links.  Each value's element
// carries its value in data-value and says it in a <title> (the browser's
// tooltip), so a plot can be read without a mouse and checked by a test.
#ifndef FLOOR_CHARTS_H
#define FLOOR_CHARTS_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shopfloor::charts {

inline constexpr const char* kPass = "#2e7d32";
inline constexpr const char* kFail = "#c62828";
inline constexpr const char* kAborted = "#a15c00";
inline constexpr const char* kBlue = "#1565c0";
inline constexpr const char* kBand = "#e65100";

// How a plot writes its numbers and days (the page's language).
struct Words {
    std::function<std::string(double)> number;             // an axis's or a value's number
    std::function<std::string(double)> percent;            // a share, 0..1
    std::function<std::string(const std::string&)> day;    // a day on an axis, short
    std::string nothing;                                   // said when there is nothing to draw
    std::string lower = "min", upper = "max", mean = "x̄";  // the lines' names
};

// One series of values, one per day (or per bar); NaN where there is none.
struct Series {
    std::string name, colour;
    std::vector<double> values;
};

// Columns per day, the series stacked (runs by outcome).
std::string stacked_days(const std::vector<std::string>& days, const std::vector<Series>& series,
                         const Words& w);

// Lines per day of shares 0..1 (yields); a day without a value breaks
// the line.  The first series is drawn dashed.
std::string day_lines(const std::vector<std::string>& days, const std::vector<Series>& series,
                      const Words& w);

// The failure modes as horizontal bars, most first, each with its count
// and share of `total`, and the cumulative share as a line over them: bars
// and line on one scale, the share of `total` (percent along the top, runs
// along the bottom).
struct ParetoBar {
    std::string label;
    double count = 0;
};
std::string pareto(const std::vector<ParetoBar>& bars, double total, const Words& w);

// A measurement's values as a histogram with its limits (red dashed) and
// mean; the values outside the limits in red.
std::string histogram(const std::vector<double>& values, std::optional<double> lower,
                      std::optional<double> upper, std::optional<double> mean, const Words& w);

// An individuals control chart: the values in time order, the mean, the
// band mean ± 3σ and the limits; a value outside the limits red, one
// outside the band orange (a diamond), each point a link.
struct ChartPoint {
    double value = 0;
    std::string href, title, day;  // day: its label on the axis (a day or a time)
};
std::string control_chart(const std::vector<ChartPoint>& points, double mean, double sigma,
                          std::optional<double> lower, std::optional<double> upper, const Words& w);

}  // namespace shopfloor::charts

#endif
