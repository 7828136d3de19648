// The command line and console on Windows.  The arguments come from
// CommandLineToArgvW as UTF-16 and become UTF-8.  A standard stream that
// is a console window gets its text through WriteConsoleW, so that the
// UTF-8 text shows whatever the console's code page (the utility's CP866
// conversion could not show every character of a path); a stream that is
// a file or a pipe gets the UTF-8 bytes unchanged, as the JSON and XML
// files do.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <iostream>
#include <streambuf>

#include "platform/utf8_console.h"

namespace {

std::string utf8_of(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// UTF-8 text to a console window, whole characters at a time.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            pending_.push_back(static_cast<char>(c));
            if (c == '\n' || pending_.size() >= 4096) write_whole_characters();
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<size_t>(n));
        write_whole_characters();
        return n;
    }
    int sync() override {
        write_whole_characters();
        return 0;
    }

private:
    void write_whole_characters() {
        // A character cut at the end waits for its other bytes.
        size_t end = pending_.size();
        for (size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
            const unsigned char b = static_cast<unsigned char>(pending_[pending_.size() - back]);
            if ((b & 0xC0) == 0x80) continue;  // a continuation byte
            const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (length > back) end = pending_.size() - back;
            break;
        }
        if (end == 0) return;
        const int n = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), nullptr, 0);
        std::wstring wide(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), wide.data(), n);
        DWORD written = 0;
        WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        pending_.erase(0, end);
    }

    HANDLE console_;
    std::string pending_;
};

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(utf8_of(wide[i]));
    LocalFree(wide);
    return out;
}

void useUtf8Console() {
    DWORD mode = 0;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetConsoleMode(out, &mode)) {
        std::cout.flush();
        static ConsoleBuffer buffer(out);
        std::cout.rdbuf(&buffer);
    }
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (GetConsoleMode(err, &mode)) {
        static ConsoleBuffer buffer(err);
        std::cerr.rdbuf(&buffer);
    }
}
