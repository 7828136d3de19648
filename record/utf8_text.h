// Text that must be UTF-8 (JSON, XML, the console) made from bytes that
// may not be: a path's name from a Windows-1251 PC, a log converted by hand.
#ifndef RECORD_UTF8_TEXT_H
#define RECORD_UTF8_TEXT_H

#include <string>
#include <string_view>

namespace record {

// `bytes` with each byte that is not part of a well-formed UTF-8 sequence
// written as the four characters \xNN (upper-case hex); UTF-8 stays as it is.
std::string escape_non_utf8(std::string_view bytes);

// Whether `bytes` are well-formed UTF-8 holding at least one character
// beyond ASCII: text converted to UTF-8, where a log is Windows-1251.
bool looks_like_utf8(std::string_view bytes);

}  // namespace record

#endif
