/*
 * Turns a loaded library's symbols into a filled table, or into a word saying why there is none:
 * it collects the names present, looks them up, asks for the plain names' convention if needed,
 * then sets the members.
 */
#include "access/driver_binding.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "messages/messages.h"

namespace kxl {

std::string driverWord(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so the writing pass needs one of its own.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

DriverBinding bindLoadedLibrary(const char* libraryName, NameForms forms, const SymbolOf& symbolOf,
                                const PlainNamesSetting& plainNames) {
    std::vector<std::string> found;
    for (const DriverFunction& function : kDriverFunctions)
        for (const std::string& name : candidateNames(function, forms))
            if (symbolOf(name) != nullptr) found.push_back(name);

    DriverBinding binding;
    DriverLookup lookup = lookUpDriverFunctions(found, forms, std::nullopt);
    if (lookup.conventionNeeded) {
        const std::optional<CallingConvention> setting = plainNames(binding.word);
        // plainNames has been handed binding.word to put the reason in.
        if (!setting) return binding;
        lookup = lookUpDriverFunctions(found, forms, setting);
    }
    if (!lookup.missing.empty()) {
        binding.word = driverWord(msg::kDriverFunctionMissingFormat, libraryName, lookup.missing.c_str());
        return binding;
    }
    // Kept for the process's life, as the library stays loaded.
    static DriverLibrary table;
    // The lookup and the setters follow the same member list, so index i means one function in
    // both.
    for (size_t i = 0; i < lookup.functions.size(); ++i)
        setDriverFunction(table, i, symbolOf(lookup.functions[i].symbol), lookup.functions[i].convention);
    binding.library = &table;
    return binding;
}

}  // namespace kxl
