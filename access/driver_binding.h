// The board maker's driver library, bound at run time: found beside the
// program (KXL.DLL on Windows; libkxl.so on Linux, where a folder on
// LD_LIBRARY_PATH comes first), its bitness checked from its header before
// it is loaded, its 27 functions looked up by name (driver_lookup.h) and
// each called with the convention its export shows.  When the library does
// not fit, the binding holds no table but the message that says why, in the
// utility's words (messages/messages.h); no function of it has been called.
//
// driver_binding-posix.cc and driver_binding-win32.cc find and load the file;
// driver_binding.cc makes the table from the symbols found.
#ifndef ACCESS_DRIVER_BINDING_H
#define ACCESS_DRIVER_BINDING_H

#include <functional>
#include <optional>
#include <string>

#include "access/driver.h"
#include "access/driver_lookup.h"

namespace kxl {

struct DriverBinding {
    const DriverLibrary* library = nullptr;  // all 27 functions, or none
    std::string word;                        // else why not (Windows-1251 text)
};

// Done once, before the first call of the library.
DriverBinding bindDriverLibrary();

// --- shared by the platforms' bindDriverLibrary --------------------------

using Symbol = void (*)();
// A library's symbol by name, or null.
using SymbolOf = std::function<Symbol(const std::string&)>;
// The settings' convention for plain names (driver_settings.h), or the
// binding's word when the settings file is missing or not understood.
using PlainNamesSetting = std::function<std::optional<CallingConvention>(std::string& word)>;

// The table of a loaded library: its functions looked up among the names
// it has, the settings asked only when a function has a plain name on
// 32-bit Windows.  `libraryName` is the file's name for the words.
DriverBinding bindLoadedLibrary(const char* libraryName, NameForms forms, const SymbolOf& symbolOf,
                                const PlainNamesSetting& plainNames);

// Puts `symbol` into the table's member number `index`, to be called as
// `convention` says (a __stdcall function through a small adapter).
void setDriverFunction(DriverLibrary& table, size_t index, Symbol symbol, CallingConvention convention);

// The word for a message format and its arguments.
std::string driverWord(const char* format, ...);

}  // namespace kxl

#endif
