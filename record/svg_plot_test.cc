/*
 * Checks the number helpers directly and the pictures by parsing them back as XML, which also
 * proves them well-formed. Positions, widths and colours are read from the elements and compared
 * with each other rather than with fixed coordinates, so the layout may change while the
 * proportions must hold. The class names "limit" and "out" and the red fill are part of what is
 * checked.
 */
#include "record/svg_plot.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace record::svg {
namespace {

// The ranges cover ticks on both ends, an end below zero, a step under 1, and ranges that can have
// no ticks at all.
TEST(svg_plot, ticks_are_round_and_within_the_range) {
    struct TickCase {
        double lo, hi;
        int count;
        std::vector<double> ticks;
    };
    const TickCase cases[] = {
        {0, 10, 5, {0, 2, 4, 6, 8, 10}},
        {-0.95, 104.5, 6, {0, 20, 40, 60, 80, 100}},
        {47.3, 48.1, 4, {47.4, 47.6, 47.8, 48}},
        {9950, 10050, 2, {9950, 10000, 10050}},
        {3, 3, 5, {}},  // an empty range
        {5, 1, 5, {}},  // upside down
    };
    for (const TickCase& c : cases) {
        const std::vector<double> got = nice_ticks(c.lo, c.hi, c.count);
        ASSERT_EQ(got.size(), c.ticks.size()) << c.lo << ".." << c.hi;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ticks[i], 1e-9) << c.lo << ".." << c.hi;
    }
}

TEST(svg_plot, tick_labels_are_short_and_whole_numbers_in_full) {
    EXPECT_EQ(tick_label(4194304), "4194304");
    EXPECT_EQ(tick_label(-0.0), "0");
    EXPECT_EQ(tick_label(0.25), "0.25");
    EXPECT_EQ(tick_label(37.38317757), "37.3832");
    EXPECT_EQ(tick_label(1e-7), "1e-07");
}

TEST(svg_plot, stats_count_the_values_outside_the_limits_and_skip_missing_ones) {
    const double nan = std::nan("");
    // Sorted and without the NaN these are 1, 2, 3, 4, 5, 9. The median has rank 2.5, giving 3.5,
    // and Q3 rank 3.75, giving 4 + 0.75 = 4.75.
    const SpreadStats s = stats_of({5, 1, nan, 3, 4, 2, 9}, Bounds{2.0, 5.0});
    EXPECT_EQ(s.n, 6u);
    EXPECT_EQ(s.min, 1);
    EXPECT_EQ(s.max, 9);
    EXPECT_DOUBLE_EQ(s.median, 3.5);
    EXPECT_DOUBLE_EQ(s.q1, 2.25);
    EXPECT_DOUBLE_EQ(s.q3, 4.75);
    EXPECT_EQ(s.below, 1u);  // 1 (2 is on the limit: within)
    EXPECT_EQ(s.above, 1u);  // 9
}

// The x of the limit line number `which` in drawing order, so with both limits 0 is the min and 1
// the max; -1 if there is no such line. The && makes i count limit lines only, not axis or box
// lines.
double x_of_limit(const pugi::xml_document& doc, size_t which) {
    size_t i = 0;
    for (pugi::xml_node n : doc.child("svg").children("line"))
        if (std::string(n.attribute("class").value()) == "limit" && i++ == which)
            return n.attribute("x1").as_double();
    return -1;
}

TEST(svg_plot, spread_draws_each_value_and_the_limits_where_they_belong) {
    const std::string svg = spread_plot({10, 20, 30, 40}, Bounds{15.0, 35.0}, "MB/s", 500);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str())) << svg;
    size_t dots = 0, red = 0;
    std::vector<double> xs;
    for (pugi::xml_node c : doc.child("svg").children("circle")) {
        ++dots;
        // Dots are written in the order of the input, so xs[0] belongs to 10 and xs[3] to 40.
        xs.push_back(c.attribute("cx").as_double());
        red += std::string(c.attribute("fill").value()) == "#c62828";
    }
    EXPECT_EQ(dots, 4u);
    EXPECT_EQ(red, 2u);  // 10 and 40 outside
    const double min_x = x_of_limit(doc, 0), max_x = x_of_limit(doc, 1);
    // The limits stand between the values they separate, at the same scale.
    ASSERT_EQ(xs.size(), 4u);
    EXPECT_LT(xs[0], min_x);
    EXPECT_LT(min_x, xs[1]);
    EXPECT_LT(xs[2], max_x);
    EXPECT_LT(max_x, xs[3]);
    // 15 and 35 have the same middle as 20 and 30, namely 25, so a linear scale puts both middles
    // at one x. The tolerance allows for coordinates rounded to one decimal.
    EXPECT_NEAR((min_x + max_x) / 2, (xs[1] + xs[2]) / 2, 0.2);
    EXPECT_NE(svg.find(">min 15<"), std::string::npos);
    EXPECT_NE(svg.find(">max 35<"), std::string::npos);
}

TEST(svg_plot, spread_of_many_values_is_a_histogram_of_bounded_size) {
    std::vector<double> values;
    // 997 different values between 40 and 49.96. The size of the page part must depend on the
    // number of bins, not on the 100,000 values.
    for (int i = 0; i < 100000; ++i) values.push_back(40 + (i % 997) * 0.01);
    const std::string svg = spread_plot(values, Bounds{}, "MB/s", 900);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str()));
    EXPECT_FALSE(doc.child("svg").child("circle"));
    EXPECT_LT(svg.size(), 20000u);
}

// No value leaves only the limit, a range of no width, where a division by zero would print "nan"
// or "inf" as a coordinate. Two equal values make the box of the box plot empty as well.
TEST(svg_plot, spread_with_one_value_or_none_still_draws) {
    for (const std::vector<double>& values :
         {std::vector<double>{}, std::vector<double>{42}, std::vector<double>{0, 0}}) {
        const std::string svg = spread_plot(values, Bounds{std::nullopt, 50.0}, "", 400);
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(svg.c_str())) << svg;
        EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
        EXPECT_EQ(svg.find("inf"), std::string::npos) << svg;
    }
}

TEST(svg_plot, bars_are_as_long_as_their_values_and_labels_escaped) {
    const std::string svg = bar_chart({{"a<b", {{10, "#f00"}, {5, "#0f0"}}}, {"c&d", {{30, "#f00"}}}}, 600);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str())) << svg;
    std::vector<double> widths;
    for (pugi::xml_node r : doc.child("svg").children("rect"))
        widths.push_back(r.attribute("width").as_double());
    // One rectangle for each part and none for the background. At this width a unit of value is 13
    // wide, so 10, 5 and 30 give 130, 65 and 390.
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_NEAR(widths[0] * 3, widths[2], 0.5);
    EXPECT_NEAR(widths[1] * 2, widths[0], 0.5);
    EXPECT_NE(svg.find(">a&lt;b<"), std::string::npos);
}

// 100,000 values with a handful outside the limits: those bins red, and
// high enough to be seen beside bins of thousands.
TEST(svg_plot, histogram_bins_outside_the_limits_are_red_and_visible) {
    std::vector<double> values;
    for (int i = 0; i < 100000; ++i) values.push_back(50 + (i % 1000) / 100.0);  // 50 .. 59.99
    values.push_back(30);
    values.push_back(30.01);  // 2 below the min
    values.push_back(80);     // 1 above the max
    // The range shown is 27.5 to 82.5, in bins about 0.92 wide, so 30 and 30.01 share one bin and
    // 80 has its own. The full bins hold over 9,000 values, beside which two would be far less
    // than a pixel high.
    const Bounds b{40.0, 70.0};
    const std::string svg = spread_plot(values, b, "MB/s", 900);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str()));
    int red = 0;
    for (pugi::xml_node r : doc.child("svg").children("rect")) {
        // Passes over the grey background and the blue bars, which have no class; pugixml reads a
        // missing attribute as an empty string.
        if (std::string(r.attribute("class").value()) != "out") continue;
        ++red;
        EXPECT_STREQ(r.attribute("fill").value(), "#c62828");
        EXPECT_GE(r.attribute("height").as_double(), 3.0);
        const std::string title = r.child("title").text().get();
        EXPECT_NE(title.find("outside the limits"), std::string::npos) << title;
    }
    EXPECT_EQ(red, 2);  // the bin below the min, the one above the max
    EXPECT_NE(svg.find("<title>2 from "), std::string::npos);
}

}  // namespace
}  // namespace record::svg
