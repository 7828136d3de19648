// The character check of a board description before TOML parsing: the
// description is ASCII text, apart from its comments, which may hold any
// bytes (Russian notes in UTF-8 or Windows-1251).  The TOML reader is given
// ASCII only: the bytes of comments above 0x7F are blanked.
#ifndef KXLSIM_DESCRIPTION_DESCRIPTION_TEXT_H
#define KXLSIM_DESCRIPTION_DESCRIPTION_TEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kxlsim {

struct NonAsciiByte {
    std::uint32_t line;  // 1-based
    unsigned char byte;
};

// `text` with every byte above 0x7F inside a comment replaced by a blank,
// or the first byte above 0x7F outside the comments (in a key, a value or
// a string).  Strings are followed as TOML writes them, so that a '#'
// inside one starts no comment.
std::optional<std::string> ascii_description_text(std::string_view text, NonAsciiByte& found);

// `text` on one printable line: control characters written as \n, \r, \t
// or \xNN, so that a message quoting the file stays one line.
std::string one_line(std::string_view text);

}  // namespace kxlsim

#endif  // KXLSIM_DESCRIPTION_DESCRIPTION_TEXT_H
