#include "record/xml_text.h"

#include <gtest/gtest.h>

namespace record {
namespace {

struct XmlTextCase {
    std::string in, out;
};

TEST(xml_text, keeps_what_xml_allows_and_shows_the_rest) {
    const XmlTextCase cases[] = {
        {"plain <&> \"text\"", "plain <&> \"text\""},  // markup is the writer's business
        {"Тест SDRAM: ошибка", "Тест SDRAM: ошибка"},  // UTF-8 kept
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},            // the three allowed controls
        {std::string("nul\0x", 5), "nul␀x"},
        {"\x01\x1f\x7f", "␁␟␡"},
        {"\xC3\x28", "�("},                        // a lead byte without its follower
        {"\xE0\x80\x80", "���"},                   // overlong
        {"\xED\xB0\x80", "���"},                   // a surrogate
        {"\xEF\xBF\xBF", "�"},                     // U+FFFF, no character
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // above the BMP: kept
        {"end \xE2\x82", "end ��"},                // cut short
        {"\xFF", "�"},
    };
    for (const XmlTextCase& c : cases) EXPECT_EQ(xml_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace record
