// The station's words on the console: Windows-1251 text (texts.h) with
// UTF-8 details (paths, the system's reasons) put in, shown as the
// utility shows its own (platform/console.h).
#ifndef STATION_CONSOLE_TEXT_H
#define STATION_CONSOLE_TEXT_H

#include <string>
#include <string_view>

namespace station {

// UTF-8 text as Windows-1251 bytes; a character that code page lacks
// becomes '?', and so does a byte that is no UTF-8.
std::string cp1251Of(std::string_view utf8);

// printf for the Windows-1251 formats of texts.h: each argument is
// Windows-1251 text (cp1251Of for UTF-8) or a number.
std::string formatText(const char* format, ...);

// Shows Windows-1251 text on the console.
void say(const std::string& text);

}  // namespace station

#endif
