// The lookup over the export tables of the simulated kxl.dll as built for
// Windows: the 64-bit one and the three 32-bit forms.  The 32-bit build
// cannot run here, so its libraries are read, not loaded: their export
// tables as objdump gives them.  KTR_WINDOWS_BUILD and KTR_WINDOWS32_BUILD
// name the two builds' folders (scripts/test-windows.sh sets them); without
// them the cases are skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "access/driver_lookup.h"

namespace kxl {
namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        if (pclose(pipe) != 0) ADD_FAILURE() << command << " failed";
    }
    return out;
}

// The names of a DLL's export table.
std::vector<std::string> exportNames(const std::string& dll) {
    const std::string dump = run(std::string(KTR_OBJDUMP) + " -p '" + dll + "'");
    const size_t table = dump.find("[Ordinal/Name Pointer] Table");
    EXPECT_NE(table, std::string::npos) << dll << " has no export table";
    std::vector<std::string> names;
    const std::regex row(R"(^\s*\[\s*\d+\] (\S+)$)");
    size_t at = table == std::string::npos ? dump.size() : dump.find('\n', table);
    while (at < dump.size()) {
        const size_t end = std::min(dump.find('\n', at + 1), dump.size());
        const std::string line = dump.substr(at + 1, end - at - 1);
        std::smatch match;
        if (!std::regex_match(line, match, row)) break;
        names.push_back(match[1]);
        at = end;
    }
    return names;
}

std::string folder(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

TEST(DriverLookupExports, TheFourFormsOfTheSimulatedLibrary) {
    const std::string win64 = folder("KTR_WINDOWS_BUILD"), win32 = folder("KTR_WINDOWS32_BUILD");
    if (win64.empty() || win32.empty())
        GTEST_SKIP() << "KTR_WINDOWS_BUILD and KTR_WINDOWS32_BUILD are not set";
    using enum CallingConvention;
    struct Case {
        const char* form;
        std::string dll;
        NameForms forms;
        std::optional<CallingConvention> settings;
        std::string openSymbol;  // "" when the settings must say
        CallingConvention convention;
    };
    const Case cases[] = {
        {"64-bit", win64 + "/kxl.dll", NameForms::Plain, std::nullopt, "KXL_open", Cdecl},
        {"32-bit __cdecl, settings cdecl", win32 + "/kxl.dll", NameForms::Windows32, Cdecl, "KXL_open",
         Cdecl},
        {"32-bit __cdecl, no settings", win32 + "/kxl.dll", NameForms::Windows32, std::nullopt, "", Cdecl},
        {"32-bit __stdcall decorated", win32 + "/kxl-forms/stdcall-decorated/kxl.dll", NameForms::Windows32,
         std::nullopt, "_KXL_open@12", Stdcall},
        {"32-bit __stdcall decorated, settings cdecl", win32 + "/kxl-forms/stdcall-decorated/kxl.dll",
         NameForms::Windows32, Cdecl, "_KXL_open@12", Stdcall},
        {"32-bit __stdcall plain (.def), settings stdcall", win32 + "/kxl-forms/stdcall-plain/kxl.dll",
         NameForms::Windows32, Stdcall, "KXL_open", Stdcall},
        {"32-bit __stdcall plain (.def), no settings", win32 + "/kxl-forms/stdcall-plain/kxl.dll",
         NameForms::Windows32, std::nullopt, "", Stdcall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + ": " + c.dll);
        const std::vector<std::string> exports = exportNames(c.dll);
        EXPECT_EQ(exports.size(), kDriverFunctionCount);  // the library's functions and nothing else
        const DriverLookup lookup = lookUpDriverFunctions(exports, c.forms, c.settings);
        EXPECT_EQ(lookup.missing, "");
        if (c.openSymbol.empty()) {
            EXPECT_TRUE(lookup.conventionNeeded);
            continue;
        }
        ASSERT_TRUE(lookup.resolved());
        EXPECT_EQ(lookup.functions[2].symbol, c.openSymbol);
        for (size_t i = 0; i < kDriverFunctionCount; ++i) {
            EXPECT_EQ(lookup.functions[i].convention, c.convention) << lookup.functions[i].symbol;
            EXPECT_NE(std::find(exports.begin(), exports.end(), lookup.functions[i].symbol), exports.end());
            EXPECT_TRUE(lookup.functions[i].symbol.find(kDriverFunctions[i].name) != std::string::npos);
        }
    }
}

}  // namespace
}  // namespace kxl
