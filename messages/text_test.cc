/*
 * Pins down the _w suffix from both sides: static_asserts need it to be a constant expression, and
 * two tables compare converted literals with hand-written results. One table covers the character
 * mapping, the other the dropping of 'l' from integer conversions. The last test hands narrowed
 * formats to snprintf with 32-bit arguments.
 */
#include "messages/text.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

// The conversion happens while compiling: these hold only if _w is a
// constant expression.
static_assert("Ж"_w[0] == '\xC6' && "Ж"_w[1] == '\0');
// The terminator moves up with the dropped 'l': three characters go in, two come out, and index 2
// holds the end.
static_assert("%ld"_w[1] == 'd' && "%ld"_w[2] == '\0');

struct Converted {
    const char* what;
    const char* got;
    const char* want;
};

TEST(MessageText, ConvertsToWindows1251Bytes) {
    const Converted cases[] = {
        {"Russian word", "Привет"_w, "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"alphabet ends", "АЯая"_w, "\xC0\xDF\xE0\xFF"},
        {"Yo outside the block", "Ёё"_w, "\xA8\xB8"},
        {"numero sign", "№"_w, "\xB9"},
        {"ASCII unchanged", "Board 1: OK [x]\n"_w, "Board 1: OK [x]\n"},
        {"Latin p inside a Russian word stays Latin", "контpоллеpа"_w,
         "\xEA\xEE\xED\xF2\x70\xEE\xEB\xEB\xE5\x70\xE0"},
        {"mixed line", "\n### ОШИБКА: плата 2"_w, "\n### \xCE\xD8\xC8\xC1\xCA\xC0: \xEF\xEB\xE0\xF2\xE0 2"},
        {"empty", ""_w, ""},
    };
    for (const Converted& c : cases) {
        SCOPED_TRACE(c.what);
        // Compared as strings, because EXPECT_EQ on two const char* would compare addresses.
        EXPECT_EQ(std::string(c.got), std::string(c.want));
    }
}

TEST(MessageText, NarrowsLongIntegerConversionsOnly) {
    // A conversion ends at the first character that is neither a flag, a digit, a dot nor a
    // dropped 'l'. In "100%%ld" the second '%' ends it, so "ld" is plain text and stays; in
    // "%-5ld" the scan passes '-' and '5', drops 'l' and ends at 'd'.
    const Converted cases[] = {
        {"ld", "%ld"_w, "%d"},
        {"08lX", "%08lX"_w, "%08X"},
        {"lX", "%lX"_w, "%X"},
        {"lu", "%lu"_w, "%u"},
        {"05ld", "%05ld"_w, "%05d"},
        {"-5ld", "%-5ld"_w, "%-5d"},
        {"percent sign", "%%"_w, "%%"},
        {"percent sign before ld text", "100%%ld"_w, "100%%ld"},
        {"string", "%s"_w, "%s"},
        {"string before l text", "%sld"_w, "%sld"},
        {"float width", "%4f"_w, "%4f"},
        {"zero-padded int", "%02d"_w, "%02d"},
        {"width int", "%2d"_w, "%2d"},
        {"l in plain text", "level %ld loaded"_w, "level %d loaded"},
        {"in a Russian text", "Частота = %ld MHz"_w, "\xD7\xE0\xF1\xF2\xEE\xF2\xE0 = %d MHz"},
        {"several", "0x%08lX, %lu, %ld%%"_w, "0x%08X, %u, %d%%"},
    };
    for (const Converted& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(std::string(c.got), std::string(c.want));
    }
}

TEST(MessageText, NarrowedFormatsPrint32BitValues) {
    char out[64];
    std::snprintf(out, sizeof out, "%ld"_w, static_cast<int32_t>(-5));
    EXPECT_STREQ(out, "-5");
    std::snprintf(out, sizeof out, "%08lX"_w, static_cast<uint32_t>(0xFFFFFFFFu));
    EXPECT_STREQ(out, "FFFFFFFF");
    // Above INT32_MAX, so a signed conversion would print a negative number.
    std::snprintf(out, sizeof out, "%lu"_w, static_cast<uint32_t>(4000000000u));
    EXPECT_STREQ(out, "4000000000");
    std::snprintf(out, sizeof out, "%05ld|%lX"_w, static_cast<int32_t>(42), static_cast<uint32_t>(0xABCu));
    EXPECT_STREQ(out, "00042|ABC");
}

}  // namespace
