// Reading a log: its bytes, its lines and their line ends, and the
// Windows-1251 text of a line as UTF-8.
#ifndef RECORD_LOG_FILE_H
#define RECORD_LOG_FILE_H

#include <string>
#include <string_view>
#include <vector>

namespace record {

struct split_lines {
    // Each line without its line end (a "\r" before "\n" is the line end's).
    std::vector<std::string_view> lines;
    bool last_unterminated = false;  // the last line has no line end (a log cut short)
    std::string line_ends;           // "LF", "CRLF", "mixed", "none"
};

// Splits a log's bytes into lines; the views point into `bytes`.
split_lines split(std::string_view bytes);

// Windows-1251 bytes as UTF-8 (a byte the code page leaves undefined
// becomes U+FFFD).
std::string to_utf8(std::string_view cp1251);
void append_utf8(std::string& out, std::string_view cp1251);

}  // namespace record

#endif
