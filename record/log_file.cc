// Reading a log: its lines and their line ends, Windows-1251 to UTF-8.
#include "record/log_file.h"

#include <array>

#include "platform/cp1251.h"

namespace record {

// Returns false, leaving the line untouched, once the start reaches the end of the bytes. So "a\n"
// gives one line, with no empty one after it, while "a\n\n" gives "a" and an empty line.
bool LineReader::next(std::string_view& line) {
    if (start_ >= bytes_.size()) return false;
    const size_t nl = bytes_.find('\n', start_);
    if (nl == std::string_view::npos) {
        line = bytes_.substr(start_);
        // A CR LF cut between its two bytes.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // This line is counted in count_ but in neither lf_ nor crlf_, so it has no say in
        // line_ends().
        last_unterminated_ = true;
        start_ = bytes_.size();
    } else {
        line = bytes_.substr(start_, nl - start_);
        if (!line.empty() && line.back() == '\r') {
            // Only one "\r" belongs to the line end: "a\r\r\n" gives "a\r".
            line.remove_suffix(1);
            ++crlf_;
        } else {
            ++lf_;
        }
        start_ = nl + 1;
    }
    ++count_;
    return true;
}

std::string LineReader::line_ends() const {
    return lf_ && crlf_ ? "mixed" : crlf_ ? "CRLF" : lf_ ? "LF" : "none";
}

SplitLines split(std::string_view bytes) {
    SplitLines out;
    LineReader lines(bytes);
    for (std::string_view line; lines.next(line);) out.lines.push_back(line);
    // Read after the loop, since both answers are final only when the last line has been taken.
    out.last_unterminated = lines.last_unterminated();
    out.line_ends = lines.line_ends();
    return out;
}

namespace {

// Each byte of Windows-1251 as UTF-8: up to three bytes and their count.
struct Utf8Bytes {
    char bytes[3];
    unsigned char count;
};

std::array<Utf8Bytes, 256> utf8_table() {
    std::array<Utf8Bytes, 256> t{};
    for (int b = 0; b < 256; ++b) {
        char32_t cp = b < 0x80 ? static_cast<char32_t>(b) : kCp1251High[b - 0x80];
        // A 0 in the table marks an undefined byte; byte 0 itself is a real character and stays
        // U+0000.
        if (cp == 0 && b != 0) cp = 0xFFFD;
        Utf8Bytes& u = t[b];
        if (cp < 0x80) {
            u = {{static_cast<char>(cp)}, 1};
        } else if (cp < 0x800) {
            // Byte 0xC0 is U+0410, which becomes D0 90.
            u = {{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))}, 2};
        } else {
            // U+FFFD becomes EF BF BD.
            u = {{static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (cp & 0x3F))},
                 3};
        }
    }
    return t;
}

}  // namespace

// The resize may move the buffer of `out`, so `cp1251` must not be a view into it. The table is
// built on the first call and shared by later ones.
void append_utf8(std::string& out, std::string_view cp1251) {
    static const std::array<Utf8Bytes, 256> table = utf8_table();
    // Measured first, so that the text grows once.
    size_t length = 0;
    // Where char is signed, a byte from 0x80 up would be a negative index without the cast.
    for (const char c : cp1251) length += table[static_cast<unsigned char>(c)].count;
    const size_t at = out.size();
    out.resize(at + length);
    char* o = out.data() + at;
    for (const char c : cp1251) {
        const Utf8Bytes& u = table[static_cast<unsigned char>(c)];
        *o++ = u.bytes[0];
        if (u.count > 1) *o++ = u.bytes[1];
        if (u.count > 2) *o++ = u.bytes[2];
    }
}

std::string to_utf8(std::string_view cp1251) {
    std::string out;
    append_utf8(out, cp1251);
    return out;
}

}  // namespace record
