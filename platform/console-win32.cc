// The console on Windows: the message's Windows-1251 bytes converted to the
// OEM code page with CharToOemBuffA, written to standard output (text mode:
// each "\n" goes out as CR LF) and flushed at once.
//
// A console window whose output code page is not the OEM one (after
// "chcp 1251" or "chcp 65001") gets the text in its own code page, so the
// operator can still read it; so does every system whose ANSI code page is
// not Windows-1251, whose CharToOemA would read the bytes as another code
// page.
#include "platform/console.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32.h"

namespace {

constexpr UINT kMessageCodePage = 1251;

// The code page the console text must be in: the console's own when
// standard output is a console window, else the OEM code page.
UINT consoleCodePage() {
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
        const UINT own = GetConsoleOutputCP();
        if (own != 0) return own;
    }
    return GetOEMCP();
}

}  // namespace

std::string consoleText(const char* text, std::size_t length, unsigned codePage) {
    std::string converted(length, '\0');
    if (length == 0) return converted;
    if (codePage == GetOEMCP() && GetACP() == kMessageCodePage) {
        CharToOemBuffA(text, converted.data(), static_cast<DWORD>(length));
        return converted;
    }
    if (codePage == kMessageCodePage) return std::string(text, length);
    const int wide = MultiByteToWideChar(kMessageCodePage, 0, text, static_cast<int>(length), nullptr, 0);
    std::wstring unicode(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(kMessageCodePage, 0, text, static_cast<int>(length), unicode.data(), wide);
    const int bytes = WideCharToMultiByte(codePage, 0, unicode.data(), wide, nullptr, 0, nullptr, nullptr);
    converted.assign(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, 0, unicode.data(), wide, converted.data(), bytes, nullptr, nullptr);
    return converted;
}

void consoleWrite(const char* text, std::size_t length) {
    const std::string converted = consoleText(text, length, consoleCodePage());
    std::fwrite(converted.data(), 1, converted.size(), stdout);
    std::fflush(stdout);
}
