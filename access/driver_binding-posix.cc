// The driver library on POSIX systems: libkxl.so, opened by name, so that
// the system looks in the folders of LD_LIBRARY_PATH and then in the
// program's own (its RUNPATH, $ORIGIN).  Only when that fails is the file
// beside the program looked at, to say why: missing, of the other bitness
// (which the system passes over while it searches), or not loadable.
#include <dlfcn.h>

#include <filesystem>

#include "access/driver_binding.h"
#include "access/driver_binding_table.h"
#include "access/library_header.h"
#include "messages/messages.h"

namespace kxl {

namespace {

constexpr const char* kLibraryName = "libkxl.so";
constexpr int kProgramBits = static_cast<int>(sizeof(void*) * 8);

DriverBinding whyNotLoaded(const std::string& reason) {
    DriverBinding binding;
    std::error_code error;
    const std::filesystem::path beside =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / kLibraryName;
    if (error || !std::filesystem::exists(beside, error)) {
        binding.word = driverWord(msg::kDriverLibraryMissingFormat, kLibraryName);
        return binding;
    }
    const int bits = libraryBits(libraryHead(beside));
    if (bits != 0 && bits != kProgramBits)
        binding.word = driverWord(msg::kDriverLibraryBitsFormat, kLibraryName, bits, kProgramBits, bits);
    else
        binding.word = driverWord(msg::kDriverLibraryLoadErrorFormat, kLibraryName, reason.c_str());
    return binding;
}

}  // namespace

void setDriverFunction(DriverLibrary& table, size_t index, Symbol symbol, CallingConvention) {
    kDirectSetters[index](table, symbol);  // one calling convention
}

DriverBinding bindDriverLibrary() {
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        return whyNotLoaded(reason != nullptr ? reason : "");
    }
    return bindLoadedLibrary(
        kLibraryName, NameForms::Plain,
        [library](const std::string& name) { return reinterpret_cast<Symbol>(dlsym(library, name.c_str())); },
        [](std::string&) { return std::optional<CallingConvention>(CallingConvention::Cdecl); });
}

}  // namespace kxl
