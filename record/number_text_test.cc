/*
 * Pins the exact text of the three formatting functions, mostly at the points where their output
 * changes shape.
 */
#include "record/number_text.h"

#include <gtest/gtest.h>

namespace record {
namespace {

TEST(number_text, counts_have_a_comma_between_groups_of_three_digits) {
    // 999 and 1000 straddle the first comma; 100000 shows that a full leading group gets none
    // before it.
    const std::pair<size_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {22345, "22,345"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(count_text(count), text);
}

TEST(number_text, dates_show_to_the_minute) {
    EXPECT_EQ(date_text("2026-12-17T14:42:05"), "2026-12-17 14:42");
    // Sixteen characters, the shortest time that is reformatted.
    EXPECT_EQ(date_text("2026-12-17T14:42"), "2026-12-17 14:42");
    EXPECT_EQ(date_text(""), "");
    EXPECT_EQ(date_text("17.12.2026"), "17.12.2026");  // no ISO time: as it is
}

TEST(number_text, values_read_back_the_same) {
    EXPECT_EQ(number_text(45.2), "45.2");
    EXPECT_EQ(number_text(8192), "8192");
    // The exponent form wins here because it is shorter than 0.00001.
    EXPECT_EQ(number_text(1e-5), "1e-05");
}

}  // namespace
}  // namespace record
