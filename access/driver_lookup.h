// Which symbol of a driver library each of its 27 functions is, and how it
// is called: from the names the library exports, decided before any call.
//
// On 64-bit systems (and on Linux) there is one calling convention and the
// functions go by their plain names (KXL_open).  A 32-bit Windows library
// may export them as __cdecl, by plain names, or as __stdcall: by decorated
// names, "_KXL_open@12" as Microsoft's tools write them or "KXL_open@12" as
// GNU's do (the number is the bytes of arguments the function takes off the
// stack), or by plain names through a module definition.  A decorated name
// says __stdcall by itself; a plain name says nothing, so for plain names
// the convention comes from the settings file beside the program
// (driver_settings.h), and without it the lookup refuses rather than guess.
#ifndef ACCESS_DRIVER_LOOKUP_H
#define ACCESS_DRIVER_LOOKUP_H

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "access/driver.h"

namespace kxl {

enum class CallingConvention { Cdecl, Stdcall };

// "cdecl" or "stdcall".
const char* conventionName(CallingConvention convention);

// DriverLibrary's members, in order, for code made once per function.
// clang-format off
#define KTR_DRIVER_LIBRARY_MEMBERS(X) \
    X(init) X(displayMode) X(open) X(close) X(cleanup) X(getInfo) X(puRead) X(peek) X(poke) X(reset) \
    X(load) X(start) X(readRAM) X(writeRAM) X(readDPRAM) X(writeDPRAM) X(readFIFO) X(writeFIFO) \
    X(putMsg) X(getMsg) X(signalGrab) X(signalIack) X(signalSend) X(serviceList) X(capture) X(ctrl) \
    X(release)
// clang-format on

// One function of the library: its plain name and the bytes its arguments
// take on a 32-bit stack (4 for each, all being 32-bit values or pointers).
struct DriverFunction {
    const char* name;
    int argumentBytes;
};
inline constexpr size_t kDriverFunctionCount = 27;
// In the order of DriverLibrary's members.
extern const std::array<DriverFunction, kDriverFunctionCount> kDriverFunctions;

// How names are looked up: by plain names only (64-bit, Linux), or as on
// 32-bit Windows.
enum class NameForms { Plain, Windows32 };

// The names under which `function` may be exported, in the order they are
// preferred: a decorated name first, since it tells the convention.
std::vector<std::string> candidateNames(const DriverFunction& function, NameForms forms);

struct ResolvedFunction {
    std::string symbol;
    CallingConvention convention;
};

struct DriverLookup {
    // Every function, in kDriverFunctions' order, once all are resolved.
    std::vector<ResolvedFunction> functions;
    // The first function found under none of its names ("" when none).
    std::string missing;
    // A function found by its plain name on 32-bit Windows while the
    // settings name no convention for plain names.
    bool conventionNeeded = false;

    bool resolved() const { return missing.empty() && !conventionNeeded; }
};

// `exports` are the names the library exports (or those of the candidate
// names it has); `plainNames` the convention the settings give for plain
// names on 32-bit Windows, if any.
DriverLookup lookUpDriverFunctions(const std::vector<std::string>& exports, NameForms forms,
                                   std::optional<CallingConvention> plainNames);

}  // namespace kxl

#endif
