// Reading a log: its lines and their line ends, Windows-1251 to UTF-8.
#include "record/log_file.h"

#include "platform/cp1251.h"

namespace record {

split_lines split(std::string_view bytes) {
    split_lines out;
    size_t lf = 0, crlf = 0;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t nl = bytes.find('\n', start);
        if (nl == std::string_view::npos) {
            std::string_view line = bytes.substr(start);
            // A CR LF cut between its two bytes.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            out.lines.push_back(line);
            out.last_unterminated = true;
            break;
        }
        std::string_view line = bytes.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            ++crlf;
        } else {
            ++lf;
        }
        out.lines.push_back(line);
        start = nl + 1;
    }
    out.line_ends = lf && crlf ? "mixed" : crlf ? "CRLF" : lf ? "LF" : "none";
    return out;
}

void append_utf8(std::string& out, std::string_view cp1251) {
    for (const char c : cp1251) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
            continue;
        }
        char32_t cp = kCp1251High[b - 0x80];
        if (cp == 0) cp = 0xFFFD;
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

std::string to_utf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 2);
    append_utf8(out, cp1251);
    return out;
}

}  // namespace record
