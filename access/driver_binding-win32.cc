// The driver library on Windows: KXL.DLL in the program's own folder, by
// its full path (not the current folder, not PATH), its PE header read
// before it is loaded, then loaded with its own folder searched for the
// DLLs it needs.  On 32-bit Windows a function exported by a decorated name
// is called as __stdcall; one exported by its plain name as the settings
// file beside the program says (driver_settings.h).
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "access/driver_binding.h"
#include "access/driver_binding_table.h"
#include "access/driver_settings.h"
#include "access/library_header.h"
#include "messages/messages.h"

namespace kxl {

namespace {

constexpr const char* kLibraryName = "KXL.DLL";
constexpr int kProgramBits = static_cast<int>(sizeof(void*) * 8);
#if defined(__i386__) || defined(_M_IX86)
constexpr NameForms kNameForms = NameForms::Windows32;
#else
constexpr NameForms kNameForms = NameForms::Plain;
#endif

std::filesystem::path programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

// The system's message for an error code, in the ANSI code page, without
// its line end.
std::string systemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    if (message.empty()) message = "error " + std::to_string(code);
    return message;
}

#if defined(__i386__) || defined(_M_IX86)
// A __stdcall function of the library behind the table's (default
// convention) member: an adapter per member calls it.
template <auto member>
struct Stdcall;

template <typename Result, typename... Arguments, Result (*DriverLibrary::*member)(Arguments...)>
struct Stdcall<member> {
    using Pointer = Result(__stdcall*)(Arguments...);
    static inline Pointer target = nullptr;
    static Result call(Arguments... arguments) { return target(arguments...); }
    static void set(DriverLibrary& table, Symbol symbol) {
        target = reinterpret_cast<Pointer>(symbol);
        table.*member = &call;
    }
};

#define KTR_STDCALL_SETTER(member) &Stdcall<&DriverLibrary::member>::set,
constexpr std::array<void (*)(DriverLibrary&, Symbol), kDriverFunctionCount> kStdcallSetters = {
    KTR_DRIVER_LIBRARY_MEMBERS(KTR_STDCALL_SETTER)};
#undef KTR_STDCALL_SETTER
#endif

// The settings file's convention for plain names, or the word why none.
std::optional<CallingConvention> plainNamesSetting(const std::filesystem::path& folder, std::string& word) {
    std::ifstream file(folder / kDriverSettingsFile, std::ios::binary);
    if (!file) {
        word = driverWord(msg::kDriverConventionUnsetFormat, kLibraryName, kDriverSettingsFile);
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    const DriverSettings settings = parseDriverSettings(text.str());
    if (settings.badLine != 0) {
        word = driverWord(msg::kDriverSettingsErrorFormat, kDriverSettingsFile, settings.badLine);
        return std::nullopt;
    }
    if (!settings.plainNames)
        word = driverWord(msg::kDriverConventionUnsetFormat, kLibraryName, kDriverSettingsFile);
    return settings.plainNames;
}

}  // namespace

void setDriverFunction(DriverLibrary& table, size_t index, Symbol symbol, CallingConvention convention) {
#if defined(__i386__) || defined(_M_IX86)
    if (convention == CallingConvention::Stdcall) {
        kStdcallSetters[index](table, symbol);
        return;
    }
#else
    (void)convention;  // one calling convention
#endif
    kDirectSetters[index](table, symbol);
}

DriverBinding bindDriverLibrary() {
    DriverBinding binding;
    const std::filesystem::path folder = programFolder();
    const std::filesystem::path path = folder / kLibraryName;
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_regular_file(path, error)) {
        binding.word = driverWord(msg::kDriverLibraryMissingFormat, kLibraryName);
        return binding;
    }
    const int bits = libraryBits(libraryHead(path));
    if (bits != 0 && bits != kProgramBits) {
        binding.word = driverWord(msg::kDriverLibraryBitsWindowsFormat, kLibraryName, bits, kProgramBits,
                                  bits == 32 ? "x86" : "x64");
        return binding;
    }
    // No system dialog for a DLL it needs that is missing: the word says it.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD loadError = GetLastError();
    SetErrorMode(previousMode);
    if (library == nullptr) {
        binding.word =
            driverWord(msg::kDriverLibraryLoadErrorFormat, kLibraryName, systemMessage(loadError).c_str());
        return binding;
    }
    return bindLoadedLibrary(
        kLibraryName, kNameForms,
        [library](const std::string& name) {
            return reinterpret_cast<Symbol>(GetProcAddress(library, name.c_str()));
        },
        [&folder](std::string& word) { return plainNamesSetting(folder, word); });
}

}  // namespace kxl
