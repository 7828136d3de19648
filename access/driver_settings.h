// The settings file beside the program, ktr620test.ini: how a 32-bit
// Windows build calls the functions the driver library exports by plain
// names, which say nothing of their calling convention (driver_lookup.h).
//
//     ; comment
//     calling_convention=cdecl        (or stdcall)
//
// Blank lines and lines beginning with ';' or '#' are comments, a
// "[section]" line is allowed and means nothing, blanks around the key and
// the value do not count, letters count in either case, and "__cdecl" and
// "__stdcall" do too.  Any other line is an error, so that a mistyped key
// never passes for the default.
#ifndef ACCESS_DRIVER_SETTINGS_H
#define ACCESS_DRIVER_SETTINGS_H

#include <optional>
#include <string_view>

#include "access/driver_lookup.h"

namespace kxl {

inline constexpr const char* kDriverSettingsFile = "ktr620test.ini";

struct DriverSettings {
    std::optional<CallingConvention> plainNames;  // none: the file does not say
    int badLine = 0;                              // the first line not understood (from 1), or 0
};

DriverSettings parseDriverSettings(std::string_view text);

}  // namespace kxl

#endif
