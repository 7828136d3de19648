// The station's system facts on Windows: GetModuleFileNameW,
// GetComputerNameW, FormatMessageW; every text made UTF-8.
#include <windows.h>

#include <string>

#include "station/system.h"

namespace station {

namespace {

std::string utf8Of(const wchar_t* text, int length) {
    // The first call only measures, the second fills a buffer of that size. The length is given
    // explicitly, so no terminator is counted or converted.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

const char kUtilityFileName[] = "ktr620test.exe";

std::filesystem::path programPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and the returned length equals the buffer's size, so
        // only a smaller length proves it whole. Otherwise the buffer doubles, from 260 to 520 and
        // on.
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string computerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the buffer's size with the terminator and comes back as the name's length without
    // it.
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length)) return "";
    return utf8Of(name, static_cast<int>(length));
}

std::string reasonOf(const std::error_code& error) {
    // Only system codes are Windows error numbers that FormatMessageW can look up.
    if (error.category() != std::system_category()) return error.message();
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the call stores a pointer to its own buffer in text, hence the cast and
    // the LocalFree below. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are
    // passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return "error " + std::to_string(error.value());
    std::string reason = utf8Of(text, static_cast<int>(length));
    LocalFree(text);
    // System messages usually end in a full stop and "\r\n", which would break up the sentence the
    // reason is put into.
    while (!reason.empty() &&
           (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

}  // namespace station
