/*
 * Prepares a description's text for the TOML reader and its messages for printing. One pass over
 * the bytes tracks whether the position is in plain text, a comment or one of the four kinds of
 * TOML string, because only that tells whether a # opens a comment and whether a byte above 0x7F
 * is allowed. The result has the same length and line breaks as the input, so positions found
 * later still fit the file. Malformed TOML is passed on, not reported.
 */
#include "kxlsim/description/description_text.h"

namespace kxlsim {

namespace {

enum class Span { Plain, Comment, BasicString, LiteralString, MultiLineBasic, MultiLineLiteral };

// substr shortens its result at the end of the text, so a near-end position simply compares
// unequal. `at` must not exceed the text's size.
bool starts_with_at(std::string_view text, std::size_t at, std::string_view what) {
    return text.substr(at, what.size()) == what;
}

// A backslash that keeps the next character, a quote or a backslash, from
// ending the string or escaping another.
bool escapes_quote(std::string_view text, std::size_t at) {
    // A backslash before a line break is left out on purpose: the caller skips the second
    // character of a pair, and a skipped line break would not be counted.
    return text[at] == '\\' && at + 1 < text.size() && (text[at + 1] == '"' || text[at + 1] == '\\');
}

}  // namespace

// `found` is set only when nullopt is returned.
std::optional<std::string> ascii_description_text(std::string_view text, NonAsciiByte& found) {
    std::string out(text);
    Span span = Span::Plain;
    std::uint32_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            // A comment and a one-line string end at the line's end (an
            // unterminated string is the TOML reader's to report).
            if (span == Span::Comment || span == Span::BasicString || span == Span::LiteralString)
                span = Span::Plain;
            continue;
        }
        // char may be signed, in which case these bytes are negative and the comparison would miss
        // them without the cast.
        if (static_cast<unsigned char>(c) > 0x7F) {
            if (span != Span::Comment) {
                found = {line, static_cast<unsigned char>(c)};
                return std::nullopt;
            }
            out[i] = ' ';
            continue;
        }
        switch (span) {
            case Span::Plain:
                if (c == '#') {
                    span = Span::Comment;
                } else if (starts_with_at(text, i, "\"\"\"")) {
                    // Tested before the single quote, or three quotes would be taken for an empty
                    // string and the start of another.
                    span = Span::MultiLineBasic;
                    i += 2;
                } else if (starts_with_at(text, i, "'''")) {
                    span = Span::MultiLineLiteral;
                    i += 2;
                } else if (c == '"') {
                    span = Span::BasicString;
                } else if (c == '\'') {
                    span = Span::LiteralString;
                }
                break;
            case Span::Comment:
                break;
            case Span::BasicString:
                // The skipped character is a quote or a backslash, so neither the line count nor
                // the ASCII check misses anything.
                if (escapes_quote(text, i))
                    ++i;
                else if (c == '"')
                    span = Span::Plain;
                break;
            case Span::LiteralString:
                if (c == '\'') span = Span::Plain;
                break;
            case Span::MultiLineBasic:
            case Span::MultiLineLiteral: {
                const char quote = span == Span::MultiLineBasic ? '"' : '\'';
                // Only the basic form has escapes; in a literal string a backslash is an ordinary
                // character.
                if (quote == '"' && escapes_quote(text, i)) {
                    ++i;
                } else if (c == quote && starts_with_at(text, i, std::string(3, quote))) {
                    // Up to two quotes more before the closing three belong to
                    // the string.
                    std::size_t run = 3;
                    while (run < 5 && i + run < text.size() && text[i + run] == quote) ++run;
                    // For five quotes `run` is 5: two belong to the string and three close it. The
                    // index moves by 4 and the loop's own step adds the last.
                    i += run - 1;
                    span = Span::Plain;
                }
                break;
            }
        }
    }
    return out;
}

std::string one_line(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Made unsigned so that bytes above 0x7F are not taken for control characters; they pass
        // unchanged, while 0x1B becomes \x1B.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7F)
            out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
        else
            out += c;
    }
    return out;
}

}  // namespace kxlsim
