/*
 * Prepares text for the console in Windows-1251. Details in UTF-8 pass through cp1251Of first,
 * then formatText puts them into a message, and say writes the finished bytes.
 */
#include "station/console_text.h"

#include <cstdarg>
#include <cstdio>

#include "platform/console.h"
#include "platform/cp1251.h"

namespace station {

namespace {

// The table covers bytes 0x80 to 0xFF, so the index found plus 0x80 is the byte.
char cp1251Byte(char32_t cp) {
    if (cp < 0x80) return static_cast<char>(cp);
    for (int b = 0; b < 128; ++b)
        if (kCp1251High[b] == cp) return static_cast<char>(0x80 + b);
    return '?';
}

}  // namespace

std::string cp1251Of(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        size_t length = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
        if (length == 0 || i + length > utf8.size()) {
            out += '?';
            ++i;
            continue;
        }
        // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. D0 90 gives 0x10, then 0x10 << 6 | 0x10 = U+0410.
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        bool whole = true;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) whole = false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Only the lead is skipped, so a good character after it survives: D0 41 becomes "?A".
        if (!whole) {
            out += '?';
            ++i;
            continue;
        }
        out += cp1251Byte(cp);
        i += length;
    }
    return out;
}

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args; the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The extra one is for the terminating null, which falls on the string's own.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

void say(const std::string& text) {
    consoleWrite(text.data(), text.size());
}

}  // namespace station
