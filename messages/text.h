// Message texts: the suffix _w.
//
// Every text the utility prints is Windows-1251, as its logs must hold it;
// the sources keep the texts readable as UTF-8 and the suffix _w turns a
// literal into its Windows-1251 bytes at compile time, as messages.h
// defines them:
//
//     inline constexpr const char* kBoardOpenError = "\n### ОШИБКА: Не могу открыть плату."_w;
//
// A character that Windows-1251 cannot hold, or malformed UTF-8, stops the
// build.  The conversion also narrows the printf conversions "%ld", "%lX",
// "%lu" ... to "%d", "%X", "%u": the board's numbers are 32-bit values and
// are printed as 32-bit values on every platform, whatever the width of
// long.  Their arguments are therefore int32_t or uint32_t.
#ifndef MESSAGES_TEXT_H
#define MESSAGES_TEXT_H

#include <cstddef>

#include "platform/cp1251.h"

template <std::size_t N>
struct Cp1251Text {
    char bytes[N]{};

    consteval Cp1251Text(const char (&utf8)[N]) {
        std::size_t out = 0;
        for (std::size_t in = 0; in < N - 1;) {
            const unsigned char lead = static_cast<unsigned char>(utf8[in]);
            if (lead == '%') {
                in = copyConversion(utf8, in, out);
                continue;
            }
            char32_t cp = 0;
            std::size_t len = 0;
            if (lead < 0x80) {
                cp = lead;
                len = 1;
            } else if ((lead & 0xE0) == 0xC0) {
                cp = lead & 0x1F;
                len = 2;
            } else if ((lead & 0xF0) == 0xE0) {
                cp = lead & 0x0F;
                len = 3;
            } else
                throw "message text: malformed or unsupported UTF-8";
            if (in + len > N - 1) throw "message text: truncated UTF-8 sequence";
            for (std::size_t k = 1; k < len; ++k) {
                const unsigned char cont = static_cast<unsigned char>(utf8[in + k]);
                if ((cont & 0xC0) != 0x80) throw "message text: malformed UTF-8";
                cp = (cp << 6) | (cont & 0x3F);
            }
            bytes[out++] = toCp1251(cp);
            in += len;
        }
        bytes[out] = '\0';
    }

private:
    static consteval char toCp1251(char32_t cp) {
        if (cp < 0x80) return static_cast<char>(cp);
        for (int b = 0; b < 128; ++b)
            if (kCp1251High[b] == cp) return static_cast<char>(0x80 + b);
        throw "message text: character not in Windows-1251";
    }

    // Copies one printf conversion starting at '%', dropping an 'l' length
    // modifier before an integer conversion.  Returns the input position
    // after the conversion.
    consteval std::size_t copyConversion(const char (&utf8)[N], std::size_t in, std::size_t& out) {
        bytes[out++] = utf8[in++];  // '%'
        while (in < N - 1) {
            const char c = utf8[in];
            if (c == 'l' && in + 1 < N - 1 && isIntegerConversion(utf8[in + 1])) {
                ++in;
                continue;
            }
            bytes[out++] = c;
            ++in;
            if (!isFlagOrWidth(c)) break;
        }
        return in;
    }

    static consteval bool isFlagOrWidth(char c) {
        return c == '-' || c == '+' || c == ' ' || c == '#' || c == '.' || (c >= '0' && c <= '9');
    }

    static consteval bool isIntegerConversion(char c) {
        return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o';
    }
};

template <Cp1251Text T>
consteval const char* operator""_w() {
    return T.bytes;
}

#endif
