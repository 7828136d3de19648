// Setting a member of the driver library's table by its number, from a
// symbol: code made once per member (KTR_DRIVER_LIBRARY_MEMBERS), for the
// platforms' driver_binding files.
#ifndef ACCESS_DRIVER_BINDING_TABLE_H
#define ACCESS_DRIVER_BINDING_TABLE_H

#include <array>
#include <type_traits>

#include "access/driver_binding.h"

namespace kxl {

// The symbol called as it is: the convention of the utility's own calls.
template <auto member>
void setDirect(DriverLibrary& table, Symbol symbol) {
    table.*member = reinterpret_cast<std::remove_reference_t<decltype(table.*member)>>(symbol);
}

#define KTR_DIRECT_SETTER(member) &setDirect<&DriverLibrary::member>,
inline constexpr std::array<void (*)(DriverLibrary&, Symbol), kDriverFunctionCount> kDirectSetters = {
    KTR_DRIVER_LIBRARY_MEMBERS(KTR_DIRECT_SETTER)};
#undef KTR_DIRECT_SETTER

}  // namespace kxl

#endif
