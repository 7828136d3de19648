// The console on POSIX: standard output in UTF-8.
#include "platform/console.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/cp1251.h"

namespace {

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A console that nobody reads any more (the reading end of a pipe closed)
// takes no more text, as on Windows, instead of ending the process with
// SIGPIPE: the run goes on, and its logs get every message.
bool ignoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

}  // namespace

void consoleWrite(const char* text, std::size_t length) {
    std::string utf8;
    utf8.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            utf8 += static_cast<char>(byte);
        } else {
            const char32_t cp = kCp1251High[byte - 0x80];
            appendUtf8(utf8, cp != 0 ? cp : U'?');
        }
    }
    static const bool brokenPipeIgnored = ignoreBrokenPipe();
    (void)brokenPipeIgnored;
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}
