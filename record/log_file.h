// Reading a log: its bytes, its lines and their line ends, and the
// Windows-1251 text of a line as UTF-8.
#ifndef RECORD_LOG_FILE_H
#define RECORD_LOG_FILE_H

#include <string>
#include <string_view>
#include <vector>

namespace record {

struct SplitLines {
    // Each line without its line end (a "\r" before "\n" is the line end's).
    std::vector<std::string_view> lines;
    bool last_unterminated = false;  // the last line has no line end (a log cut short)
    std::string line_ends;           // "LF", "CRLF", "mixed", "none"
};

// A log's lines one after the other, without a list of them (so that
// reading a log takes no memory per line): each line without its line end
// (a "\r" before "\n" is the line end's), a view into the bytes.
class LineReader {
public:
    explicit LineReader(std::string_view bytes) : bytes_(bytes) {}
    bool next(std::string_view& line);
    bool last_unterminated() const { return last_unterminated_; }  // so far: the last line has no line end
    std::string line_ends() const;                                 // so far: "LF", "CRLF", "mixed", "none"
    size_t count() const { return count_; }

private:
    std::string_view bytes_;
    size_t start_ = 0, lf_ = 0, crlf_ = 0, count_ = 0;
    bool last_unterminated_ = false;
};

// Splits a log's bytes into lines; the views point into `bytes`.
SplitLines split(std::string_view bytes);

// Windows-1251 bytes as UTF-8 (a byte the code page leaves undefined
// becomes U+FFFD).
std::string to_utf8(std::string_view cp1251);
void append_utf8(std::string& out, std::string_view cp1251);

}  // namespace record

#endif
