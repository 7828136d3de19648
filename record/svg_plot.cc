/*
 * Builds SVG pictures as text, piece by piece, with no state between calls. A spread plot first
 * reduces its values to statistics, takes from these and the limits the range to show, and maps
 * that range to x positions with a Scale; a bar chart scales to its largest total instead. SVG
 * paints in document order, so the order in which pieces are appended decides what lies on top.
 * Text from the caller goes through escape(), and computed positions through px().
 */
#include "record/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "record/number_text.h"

namespace record::svg {

namespace {

// Maps [lo, hi] linearly onto [left, right]. With {0, 30, 150, 540} the value 10 lands at 150 + 10
// / 30 * 390 = 280. An empty range gives the middle, which avoids a division by zero.
struct Scale {
    double lo, hi, left, right;
    double operator()(double v) const {
        return hi == lo ? (left + right) / 2 : left + (v - lo) / (hi - lo) * (right - left);
    }
};

// The x range of a plot: the values and the limits, with a margin.
void range_of(const SpreadStats& s, const Bounds& b, double& lo, double& hi) {
    // Without values the range starts from a limit, or from 0 if there is none either; the zeros
    // of an empty SpreadStats must not be taken for data.
    lo = s.n ? s.min : (b.min ? *b.min : (b.max ? *b.max : 0));
    hi = s.n ? s.max : lo;
    // The range is widened to take in both limits, so that their lines fall inside the picture
    // even when every value is far away.
    if (b.min) lo = std::min(lo, *b.min), hi = std::max(hi, *b.min);
    if (b.max) lo = std::min(lo, *b.max), hi = std::max(hi, *b.max);
    double margin = (hi - lo) * 0.05;
    // A single point has no width to take 5 % of, so the margin comes from its size: 42 alone
    // gives 39.9 to 44.1, and 0 gives -1 to 1. The histogram divides by hi - lo and relies on
    // this.
    if (margin == 0) margin = std::abs(lo) > 0 ? std::abs(lo) * 0.05 : 1;
    lo -= margin;
    hi += margin;
}

double quantile(const std::vector<double>& sorted, double q) {
    const double at = q * static_cast<double>(sorted.size() - 1);
    const size_t i = static_cast<size_t>(at);
    // The last element has no right neighbour: this is the case for q = 1 and for a single value.
    if (i + 1 >= sorted.size()) return sorted.back();
    return sorted[i] + (at - static_cast<double>(i)) * (sorted[i + 1] - sorted[i]);
}

}  // namespace

// SVG needs a dot as the decimal sign, and snprintf takes it from the C locale, so the program's
// numeric locale must be one that writes a dot.
std::string px(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// The viewBox equals the size, so one unit is one pixel until a style sheet scales the picture.
// The caller has to append the closing tag.
std::string open_svg(int width, int height, std::string_view cls) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
           std::to_string(height) + "\" class=\"" + escape(cls) + "\">\n";
}

// Works byte by byte, which suits UTF-8: the bytes of its longer characters are never equal to
// these ASCII ones. Apply it once only, as a second pass would turn "&amp;" into "&amp;amp;".
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Takes the smallest round step that is not below (hi - lo) / count. For -0.95 to 104.5 and count
// 6 the rough step is 17.6, the power of ten 10 and the step 20, giving 0, 20 and so on up to 100.
std::vector<double> nice_ticks(double lo, double hi, int count) {
    std::vector<double> ticks;
    // Written as !(hi > lo) so that NaN is turned away as well as an empty or reversed range.
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi) || count < 1) return ticks;
    const double rough = (hi - lo) / count;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    // The 10 is for rough steps between 5 and 10 times the power. The small tolerance keeps a
    // rounding error from pushing an exact step up to the next one.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= rough * (1 - 1e-9)) {
            step = m * power;
            break;
        }
    // Each tick is k * step, not a running sum, so errors do not add up. The tolerances keep a
    // tick that lies on lo or hi, and k == 0 is written as 0.0 because ceil() can return -0.
    for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; ++k)
        ticks.push_back(k == 0 ? 0.0 : k * step);
    return ticks;
}

std::string tick_label(double value) {
    char buffer[32];
    // Minus zero compares equal to 0 and is replaced, so the label is "0" and not "-0".
    if (std::abs(value) < 1e12 && value == std::round(value))
        std::snprintf(buffer, sizeof buffer, "%.0f", value == 0 ? 0.0 : value);  // 4194304, not 4.1943e+06
    else
        std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

std::string bar_chart(const std::vector<Bar>& bars, int width) {
    // The bounds are tested before the cast, since a negative or too large double has no defined
    // value as size_t.
    return bar_chart(bars, width, [](double total) {
        return total >= 0 && total == std::round(total) && total < 1e15
                   ? count_text(static_cast<size_t>(total))
                   : tick_label(total);
    });
}

// Goes over the bars twice: first for the largest total, which sets a scale common to all, then to
// draw. The labels take 150 units on the left and the totals 60 on the right, so `width` must be
// above 210 to leave room for bars.
std::string bar_chart(const std::vector<Bar>& bars, int width,
                      const std::function<std::string(double)>& total) {
    const int row = 24, label_width = 150, top = 8;
    const int height = top * 2 + row * static_cast<int>(bars.size());
    double largest = 0;
    for (const Bar& b : bars) {
        double sum = 0;
        for (const BarPart& p : b.parts) sum += p.value;
        largest = std::max(largest, sum);
    }
    // When every bar is empty the top of the scale becomes 1. With 0 the Scale would return its
    // middle, and the base line and the totals would stand there instead of at the left.
    const Scale x{0, largest > 0 ? largest : 1, double(label_width), double(width - 60)};
    std::string s = open_svg(width, height, "bars");
    for (size_t i = 0; i < bars.size(); ++i) {
        const double y = top + row * static_cast<double>(i);
        s += "<text x=\"" + std::to_string(label_width - 8) + "\" y=\"" + px(y + row * 0.65) +
             "\" text-anchor=\"end\">" + escape(bars[i].label) + "</text>\n";
        // The sum of the parts drawn so far: each part starts where the one before it ended, and
        // the final sum is the total written beside the bar.
        double at = 0;
        for (const BarPart& p : bars[i].parts) {
            if (p.value <= 0) continue;
            s += "<rect x=\"" + px(x(at)) + "\" y=\"" + px(y + 3) + "\" width=\"" +
                 px(x(at + p.value) - x(at)) + "\" height=\"" + std::to_string(row - 6) + "\" fill=\"" +
                 escape(p.colour) + "\"/>\n";
            at += p.value;
        }
        s += "<text x=\"" + px(x(at) + 6) + "\" y=\"" + px(y + row * 0.65) + "\">" + escape(total(at)) +
             "</text>\n";
    }
    s += "<line x1=\"" + px(x(0)) + "\" y1=\"" + std::to_string(top) + "\" x2=\"" + px(x(0)) + "\" y2=\"" +
         std::to_string(height - top) + "\" stroke=\"#444\"/>\n";
    return s + "</svg>\n";
}

// Takes a copy because it drops and sorts values, while the caller's order stays as it was for
// drawing the dots.
SpreadStats stats_of(std::vector<double> values, const Bounds& b) {
    // NaN has to go before the sort: it breaks the ordering that std::sort and the binary searches
    // depend on.
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
                 values.end());
    SpreadStats s;
    s.n = values.size();
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    s.q1 = quantile(values, 0.25);
    s.median = quantile(values, 0.5);
    s.q3 = quantile(values, 0.75);
    // Counts the values strictly below the min, so one on the limit is within: for {1, 2, 3, 4, 5,
    // 9} and a min of 2 this gives 1. The max below is treated alike, and the plot uses the same
    // strict comparisons for red.
    if (b.min)
        s.below =
            static_cast<size_t>(std::lower_bound(values.begin(), values.end(), *b.min) - values.begin());
    if (b.max)
        s.above = static_cast<size_t>(values.end() - std::upper_bound(values.begin(), values.end(), *b.max));
    return s;
}

std::string spread_plot(const std::vector<double>& values, const Bounds& b, const std::string& units,
                        int width) {
    return spread_plot(values, stats_of(values, b), b, units, width);
}

// `st` must come from these same `values` and `b`: its n chooses between dots and histogram, and
// its extremes set the range.
std::string spread_plot(const std::vector<double>& values, const SpreadStats& st, const Bounds& b,
                        const std::string& units, int width) {
    double lo, hi;
    range_of(st, b, lo, hi);
    const int left = 20, right = width - 20;
    // From the top: limit names, the strip from 22 to 92, the box from 100 to 122, the axis at
    // 130, and 34 units below it for tick labels and units.
    const int strip_top = 22, strip_height = 70, box_top = strip_top + strip_height + 8, box_height = 22;
    const int axis_y = box_top + box_height + 8, height = axis_y + 34;
    const Scale x{lo, hi, double(left), double(right)};

    std::string s = open_svg(width, height, "spread");
    s += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(strip_top) + "\" width=\"" +
         std::to_string(right - left) + "\" height=\"" + std::to_string(strip_height) +
         "\" fill=\"#f6f8fa\"/>\n";

    // The values: dots when few, a histogram when many.
    bool any = false;
    if (st.n > 0 && st.n <= max_dots) {
        size_t i = 0;
        for (double v : values) {
            if (std::isnan(v)) continue;
            // Steps by the golden ratio and keeps the fraction: 0, 0.618, 0.236, 0.854.
            // Neighbouring dots land far apart, and the same values give the same picture each
            // time, which random jitter would not.
            const double across = std::fmod(static_cast<double>(i++) * 0.6180339887, 1.0);
            const bool out = (b.min && v < *b.min) || (b.max && v > *b.max);
            s += "<circle cx=\"" + px(x(v)) + "\" cy=\"" + px(strip_top + 6 + across * (strip_height - 12)) +
                 "\" r=\"3\" fill=\"" + (out ? "#c62828" : "#1565c0") + "\" fill-opacity=\"0.6\"/>\n";
            any = true;
        }
    } else if (st.n > 0) {
        // Each bin's values within the limits in blue, those outside in red
        // above them; a bin that holds any is at least min_bar high, so that
        // a few values among 100,000 still show.
        const int bins = 60;
        const double min_bar = 3;
        std::vector<size_t> within(bins, 0), out(bins, 0);
        for (double v : values) {
            if (std::isnan(v)) continue;
            // The clamp keeps the index inside the arrays should rounding carry a value to the
            // very end of the range.
            const int k = std::clamp(static_cast<int>((v - lo) / (hi - lo) * bins), 0, bins - 1);
            ++((b.min && v < *b.min) || (b.max && v > *b.max) ? out : within)[static_cast<size_t>(k)];
        }
        // Starts at 1 so that the heights below never divide by zero.
        size_t most = 1;
        for (int k = 0; k < bins; ++k) most = std::max(most, within[k] + out[k]);
        // Four of the strip's 70 units stay free, so a red bar of the least height fits above the
        // tallest blue one: 66 + 3 = 69.
        const double room = strip_height - 4;
        for (int k = 0; k < bins; ++k) {
            if (within[k] + out[k] == 0) continue;
            const double x0 = x(lo + (hi - lo) * k / bins), x1 = x(lo + (hi - lo) * (k + 1) / bins);
            // Half a unit is left as a gap between bins, but a narrow picture still gets visible
            // bars.
            const double w = std::max(0.5, x1 - x0 - 0.5);
            const auto height = [&](size_t n) {
                return n == 0 ? 0.0 : std::max(min_bar, room * double(n) / double(most));
            };
            const double h_in = height(within[k]), h_out = std::min(height(out[k]), room + 4 - h_in);
            // Both bars of a bin carry the same tooltip, with the count of the whole bin and, if
            // there are any, of those outside.
            const std::string title =
                "<title>" + count_text(within[k] + out[k]) + " from " +
                tick_label(lo + (hi - lo) * k / bins) + " to " + tick_label(lo + (hi - lo) * (k + 1) / bins) +
                (out[k] ? ", " + count_text(out[k]) + " outside the limits" : "") + "</title>";
            if (h_in > 0)
                s += "<rect x=\"" + px(x0) + "\" y=\"" + px(strip_top + strip_height - h_in) + "\" width=\"" +
                     px(w) + "\" height=\"" + px(h_in) + "\" fill=\"#1565c0\">" + title + "</rect>\n";
            if (h_out > 0)
                s += "<rect class=\"out\" x=\"" + px(x0) + "\" y=\"" +
                     px(strip_top + strip_height - h_in - h_out) + "\" width=\"" + px(w) + "\" height=\"" +
                     px(h_out) + "\" fill=\"#c62828\">" + title + "</rect>\n";
        }
        any = true;
    }
    if (!any)
        s += "<text x=\"" + px((left + right) / 2.0) + "\" y=\"" + px(strip_top + strip_height / 2.0) +
             "\" text-anchor=\"middle\" fill=\"#666\">no value</text>\n";

    // The box plot: whiskers to the extremes, the box from Q1 to Q3, the median.
    if (st.n > 0) {
        const double mid = box_top + box_height / 2.0;
        s += "<line x1=\"" + px(x(st.min)) + "\" y1=\"" + px(mid) + "\" x2=\"" + px(x(st.max)) + "\" y2=\"" +
             px(mid) + "\" stroke=\"#333\"/>\n";
        for (double v : {st.min, st.max})
            s += "<line x1=\"" + px(x(v)) + "\" y1=\"" + px(box_top + 4) + "\" x2=\"" + px(x(v)) +
                 "\" y2=\"" + px(box_top + box_height - 4) + "\" stroke=\"#333\"/>\n";
        // At least one unit wide, so the box can still be seen when Q1 and Q3 are equal.
        s += "<rect x=\"" + px(x(st.q1)) + "\" y=\"" + std::to_string(box_top) + "\" width=\"" +
             px(std::max(1.0, x(st.q3) - x(st.q1))) + "\" height=\"" + std::to_string(box_height) +
             "\" fill=\"#bbdefb\" stroke=\"#333\"/>\n";
        s += "<line x1=\"" + px(x(st.median)) + "\" y1=\"" + std::to_string(box_top) + "\" x2=\"" +
             px(x(st.median)) + "\" y2=\"" + std::to_string(box_top + box_height) +
             "\" stroke=\"#0d47a1\" stroke-width=\"2\"/>\n";
    }

    // The axis.
    s += "<line x1=\"" + std::to_string(left) + "\" y1=\"" + std::to_string(axis_y) + "\" x2=\"" +
         std::to_string(right) + "\" y2=\"" + std::to_string(axis_y) + "\" stroke=\"#444\"/>\n";
    for (double t : nice_ticks(lo, hi, 6)) {
        s += "<line x1=\"" + px(x(t)) + "\" y1=\"" + std::to_string(axis_y) + "\" x2=\"" + px(x(t)) +
             "\" y2=\"" + std::to_string(axis_y + 5) + "\" stroke=\"#444\"/>\n";
        s += "<text x=\"" + px(x(t)) + "\" y=\"" + std::to_string(axis_y + 18) +
             "\" text-anchor=\"middle\">" + tick_label(t) + "</text>\n";
    }
    if (!units.empty())
        s += "<text x=\"" + std::to_string(right) + "\" y=\"" + std::to_string(axis_y + 32) +
             "\" text-anchor=\"end\" fill=\"#666\">" + escape(units) + "</text>\n";

    // The limits, over everything else.
    auto limit = [&](double v, const char* name) {
        s += "<line class=\"limit\" x1=\"" + px(x(v)) + "\" y1=\"" + std::to_string(strip_top - 4) +
             "\" x2=\"" + px(x(v)) + "\" y2=\"" + std::to_string(axis_y) +
             "\" stroke=\"#c62828\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>\n";
        s += "<text x=\"" + px(x(v)) + "\" y=\"" + std::to_string(strip_top - 8) +
             "\" text-anchor=\"middle\" fill=\"#c62828\">" + name + " " + tick_label(v) + "</text>\n";
    };
    // The min comes before the max, an order by which a reader of the SVG can tell the two lines
    // apart.
    if (b.min) limit(*b.min, "min");
    if (b.max) limit(*b.max, "max");
    return s + "</svg>\n";
}

}  // namespace record::svg
