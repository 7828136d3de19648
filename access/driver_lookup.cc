/*
 * Matches the driver functions with the names a library has and settles each one's calling
 * convention. The result lists all functions in table order, or none, with the missing name or the
 * need for a convention given instead.
 */
#include "access/driver_lookup.h"

#include <algorithm>

namespace kxl {

namespace {

// Counts 4 bytes per argument, as __stdcall decoration does for 32-bit integers and pointers; a
// 64-bit parameter would need 8.
template <typename Result, typename... Arguments>
constexpr int argumentBytes(Result (*)(Arguments...)) {
    return static_cast<int>(4 * sizeof...(Arguments));
}

}  // namespace

// The empty table only lends the member's type: peek, with three parameters, gives KXL_peek and
// 12.
#define KTR_DRIVER_FUNCTION(member) DriverFunction{"KXL_" #member, argumentBytes(DriverLibrary{}.member)},
const std::array<DriverFunction, kDriverFunctionCount> kDriverFunctions = {
    KTR_DRIVER_LIBRARY_MEMBERS(KTR_DRIVER_FUNCTION)};
#undef KTR_DRIVER_FUNCTION

const char* conventionName(CallingConvention convention) {
    return convention == CallingConvention::Stdcall ? "stdcall" : "cdecl";
}

// For peek on 32-bit Windows: _KXL_peek@12, KXL_peek@12, KXL_peek. The order is the preference, so
// a decorated export wins over a plain one.
std::vector<std::string> candidateNames(const DriverFunction& function, NameForms forms) {
    const std::string plain = function.name;
    if (forms == NameForms::Plain) return {plain};
    const std::string decorated = plain + "@" + std::to_string(function.argumentBytes);
    return {"_" + decorated, decorated, plain};
}

DriverLookup lookUpDriverFunctions(const std::vector<std::string>& exports, NameForms forms,
                                   std::optional<CallingConvention> plainNames) {
    DriverLookup lookup;
    for (const DriverFunction& function : kDriverFunctions) {
        const std::vector<std::string> names = candidateNames(function, forms);
        const auto found = std::find_first_of(names.begin(), names.end(), exports.begin(), exports.end());
        if (found == names.end()) {
            lookup.missing = function.name;  // says more than a convention not given
            lookup.conventionNeeded = false;
            lookup.functions.clear();
            return lookup;
        }
        const bool plain = *found == function.name;
        if (forms == NameForms::Plain || !plain) {
            lookup.functions.push_back(
                {*found, plain ? CallingConvention::Cdecl : CallingConvention::Stdcall});
        } else if (plainNames) {
            lookup.functions.push_back({*found, *plainNames});
        } else {
            // The loop goes on, since a function missing further down outranks this.
            lookup.conventionNeeded = true;
        }
    }
    if (lookup.conventionNeeded) lookup.functions.clear();
    return lookup;
}

}  // namespace kxl
