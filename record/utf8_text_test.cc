/*
 * Checks the escaping and the UTF-8 guess on literal bytes, valid sequences beside each kind of
 * malformed one.
 */
#include "record/utf8_text.h"

#include <gtest/gtest.h>

namespace {

using namespace record;

TEST(Utf8Text, BytesThatAreNoUtf8AreEscaped) {
    struct Row {
        std::string bytes, escaped;
    };
    // The literal with the overlong '/' is split before b because a hex escape would take b as a
    // further digit.
    const Row rows[] = {
        {"archive/pc1", "archive/pc1"},
        {"\xD0\x9F\xD0\xBB\xD0\xB0\xD1\x82\xD0\xB0", "Плата"},          // UTF-8 stays
        {"\xCF\xEB\xE0\xF2\xE0/run", "\\xCF\\xEB\\xE0\\xF2\\xE0/run"},  // Windows-1251
        {"a\xC0\xAF"
         "b",
         "a\\xC0\\xAFb"},                              // an overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
        {"\xE2\x82", "\\xE2\\x82"},                    // cut short
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},      // four bytes
    };
    for (const Row& r : rows) EXPECT_EQ(escape_non_utf8(r.bytes), r.escaped) << r.escaped;
}

TEST(Utf8Text, LooksLikeUtf8OnlyWithCharactersBeyondAscii) {
    EXPECT_TRUE(looks_like_utf8("\n\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0: 17.12.2026"));
    EXPECT_FALSE(looks_like_utf8("plain ascii\n"));
    // C4 asks for one continuation byte, but E0 is a lead byte, so the first letter already fails.
    EXPECT_FALSE(looks_like_utf8("\n\xC4\xE0\xF2\xE0: 17.12.2026"));  // Windows-1251
}

}  // namespace
