/*
 * Parses whole small files held as strings and compares both fields of the result, covering line
 * ends, a byte order mark, repeated keys and bad lines.
 */
#include "access/driver_settings.h"

#include <gtest/gtest.h>

namespace kxl {
namespace {

TEST(DriverSettings, TableOfFiles) {
    using enum CallingConvention;
    struct Case {
        const char* text;
        // Empty both for a file that says nothing and for one with a bad line; badLine tells the
        // two apart.
        std::optional<CallingConvention> plainNames;
        // Comment lines count too, so a bad line after one comment is 2.
        int badLine;
    };
    const Case cases[] = {
        {"calling_convention=cdecl\n", Cdecl, 0},
        {"calling_convention=stdcall", Stdcall, 0},
        {"; how KXL.DLL is called\r\n[KXL]\r\n  Calling_Convention = __StdCall  \r\n", Stdcall, 0},
        {"\xEF\xBB\xBF"
         "calling_convention=__cdecl\r\n",
         Cdecl, 0},
        {"# comment\n\ncalling_convention=cdecl\ncalling_convention=stdcall\n", Stdcall, 0},
        {"", std::nullopt, 0},
        {"; nothing but a comment\n", std::nullopt, 0},
        {"calling_convnetion=stdcall\n", std::nullopt, 1},
        {"; first\ncalling_convention=pascal\n", std::nullopt, 2},
        {"calling_convention=cdecl\nstdcall\n", std::nullopt, 2},
        {"calling_convention\n", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DriverSettings settings = parseDriverSettings(c.text);
        EXPECT_EQ(settings.plainNames, c.plainNames);
        EXPECT_EQ(settings.badLine, c.badLine);
    }
}

}  // namespace
}  // namespace kxl
