/*
 * Checks the choice of symbol and calling convention over export lists made up in memory, so no
 * library is loaded. exportsAs builds those lists from kDriverFunctions, and the lookup is then
 * asked to find the same functions again. Because an error in that table would show on both sides
 * alike, the first test holds some of its entries against literal values. The table test then runs
 * one lookup per row, and the last test compares a library of mixed forms symbol by symbol.
 */
#include "access/driver_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kxl {
namespace {

// Every function's names in one form: "plain" (KXL_open), "msvc"
// (_KXL_open@12) or "gnu" (KXL_open@12).
std::vector<std::string> exportsAs(const std::string& form, const std::string& leftOut = "") {
    std::vector<std::string> names;
    for (const DriverFunction& function : kDriverFunctions) {
        // Comparing with a std::string compares characters, not pointers. `leftOut` is the plain
        // name whatever the form, since the decoration is added only below.
        if (function.name == leftOut) continue;
        const std::string decorated =
            std::string(function.name) + "@" + std::to_string(function.argumentBytes);
        // KXL_open with 12 argument bytes becomes "KXL_open", "_KXL_open@12" or "KXL_open@12". Any
        // form other than "plain" and "msvc" ends in the last.
        names.push_back(form == "plain" ? function.name : form == "msvc" ? "_" + decorated : decorated);
    }
    return names;
}

TEST(DriverLookup, ArgumentBytesAreFourForEachArgument) {
    const auto bytesOf = [](const char* name) {
        for (const DriverFunction& function : kDriverFunctions)
            if (std::string(function.name) == name) return function.argumentBytes;
        // No function can have -1 bytes, so an unknown name fails its check instead of passing for
        // a function without arguments, which has 0.
        return -1;
    };
    EXPECT_EQ(bytesOf("KXL_cleanup"), 0);
    // Three arguments of 4 bytes each; the 24 of KXL_readRAM below are six.
    EXPECT_EQ(bytesOf("KXL_open"), 12);
    EXPECT_EQ(bytesOf("KXL_readRAM"), 24);
    EXPECT_EQ(bytesOf("KXL_writeFIFO"), 24);
    EXPECT_EQ(bytesOf("KXL_release"), 8);
    // The ends of the table are held because results are matched to functions by position. The
    // std::string makes this a comparison of text, not of addresses.
    EXPECT_EQ(kDriverFunctions.front().name, std::string("KXL_init"));
    EXPECT_EQ(kDriverFunctions.back().name, std::string("KXL_release"));
}

// One lookup and its expected outcome. An empty openSymbol marks a row whose lookup must fail, and
// then either `missing` or `conventionNeeded` gives the reason.
struct LookupCase {
    const char* what;
    std::vector<std::string> exports;
    NameForms forms;
    std::optional<CallingConvention> plainNames;
    // Expected: the symbol of KXL_open and every function's convention, or
    // the missing function, or that the settings must say.
    std::string openSymbol;
    // Not compared in the rows that must fail; they carry Cdecl only to fill the place.
    CallingConvention convention;
    std::string missing;
    bool conventionNeeded;
};

TEST(DriverLookup, TableOfLibraryForms) {
    using enum CallingConvention;
    // The plain names come first in this list, so the decorated ones can win only through the
    // order of the candidate names, not through the order of the exports.
    std::vector<std::string> both = exportsAs("plain");
    for (const std::string& name : exportsAs("gnu")) both.push_back(name);
    std::vector<std::string> mixed = exportsAs("msvc", "KXL_ctrl");
    mixed.push_back("KXL_ctrl");
    // KXL_open takes 12 bytes, so "_KXL_open@8" must not stand in for it. A __stdcall function
    // takes its arguments off the stack itself, and a wrong count would leave the stack pointer
    // off after the call.
    std::vector<std::string> wrongBytes = exportsAs("msvc", "KXL_open");
    wrongBytes.push_back("_KXL_open@8");

    // Where nothing matches, KXL_init is the name reported, being the first in the table. Where a
    // name is missing and the convention is unknown too, only the missing name is reported.
    const std::vector<LookupCase> cases = {
        {"64-bit or Linux: plain names", exportsAs("plain"), NameForms::Plain, std::nullopt, "KXL_open",
         Cdecl, "", false},
        {"64-bit: the settings do not count", exportsAs("plain"), NameForms::Plain, Stdcall, "KXL_open",
         Cdecl, "", false},
        {"64-bit: decorated names are not looked for", exportsAs("gnu"), NameForms::Plain, std::nullopt, "",
         Cdecl, "KXL_init", false},
        {"32-bit __cdecl, plain names, settings cdecl", exportsAs("plain"), NameForms::Windows32, Cdecl,
         "KXL_open", Cdecl, "", false},
        {"32-bit __stdcall, plain names through a .def, settings stdcall", exportsAs("plain"),
         NameForms::Windows32, Stdcall, "KXL_open", Stdcall, "", false},
        {"32-bit plain names, no settings: no guess", exportsAs("plain"), NameForms::Windows32, std::nullopt,
         "", Cdecl, "", true},
        {"32-bit __stdcall, Microsoft's decoration", exportsAs("msvc"), NameForms::Windows32, std::nullopt,
         "_KXL_open@12", Stdcall, "", false},
        {"32-bit __stdcall, GNU's decoration", exportsAs("gnu"), NameForms::Windows32, std::nullopt,
         "KXL_open@12", Stdcall, "", false},
        {"32-bit decorated names win over the settings", exportsAs("msvc"), NameForms::Windows32, Cdecl,
         "_KXL_open@12", Stdcall, "", false},
        {"32-bit plain and decorated aliases: the decorated one", both, NameForms::Windows32, Cdecl,
         "KXL_open@12", Stdcall, "", false},
        {"a function missing", exportsAs("plain", "KXL_release"), NameForms::Plain, std::nullopt, "", Cdecl,
         "KXL_release", false},
        {"32-bit: a function missing comes before the settings", exportsAs("plain", "KXL_capture"),
         NameForms::Windows32, std::nullopt, "", Cdecl, "KXL_capture", false},
        {"32-bit: a decoration of other argument bytes is not the function", wrongBytes, NameForms::Windows32,
         Stdcall, "", Cdecl, "KXL_open", false},
        {"no functions at all",
         {"DllMain", "OtherFunction"},
         NameForms::Windows32,
         Cdecl,
         "",
         Cdecl,
         "KXL_init",
         false},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DriverLookup lookup = lookUpDriverFunctions(c.exports, c.forms, c.plainNames);
        EXPECT_EQ(lookup.missing, c.missing);
        EXPECT_EQ(lookup.conventionNeeded, c.conventionNeeded);
        if (c.openSymbol.empty()) {
            EXPECT_FALSE(lookup.resolved());
            // A failed lookup must hand out no partial list, whichever of the two reasons it
            // failed for.
            EXPECT_TRUE(lookup.functions.empty());
            continue;
        }
        // ASSERT ends the test here, so that the index below is not used on a list that is too
        // short.
        ASSERT_TRUE(lookup.resolved());
        ASSERT_EQ(lookup.functions.size(), kDriverFunctionCount);
        // Index 2 is KXL_open: the members begin init, displayMode, open.
        EXPECT_EQ(lookup.functions[2].symbol, c.openSymbol);
        for (const ResolvedFunction& function : lookup.functions)
            EXPECT_EQ(function.convention, c.convention) << function.symbol;
    }
}

TEST(DriverLookup, MixedFormsTakeEachFunctionsOwnConvention) {
    // All functions are decorated but KXL_ctrl, which has its plain name only.
    std::vector<std::string> exports = exportsAs("msvc", "KXL_ctrl");
    exports.push_back("KXL_ctrl");
    // One plain name among the 27 is enough to need the settings, though the other 26 tell their
    // convention themselves.
    EXPECT_TRUE(lookUpDriverFunctions(exports, NameForms::Windows32, std::nullopt).conventionNeeded);
    // The cdecl of the settings may reach KXL_ctrl alone; the decorated functions must stay
    // __stdcall.
    const DriverLookup lookup =
        lookUpDriverFunctions(exports, NameForms::Windows32, CallingConvention::Cdecl);
    ASSERT_TRUE(lookup.resolved());
    for (size_t i = 0; i < kDriverFunctionCount; ++i) {
        const bool ctrl = std::string(kDriverFunctions[i].name) == "KXL_ctrl";
        // The expected symbol is put together from the table entry at the same index, so this also
        // checks that the results keep the table's order.
        EXPECT_EQ(lookup.functions[i].symbol, ctrl ? "KXL_ctrl"
                                                   : "_" + std::string(kDriverFunctions[i].name) + "@" +
                                                         std::to_string(kDriverFunctions[i].argumentBytes));
        EXPECT_EQ(lookup.functions[i].convention,
                  ctrl ? CallingConvention::Cdecl : CallingConvention::Stdcall);
    }
}

}  // namespace
}  // namespace kxl
