/*
 * Turns the text of the settings file into a DriverSettings, one trimmed line at a time. A line is
 * skipped, sets the convention (a later one replaces an earlier), or ends the parse with its
 * number and no convention.
 */
#include "access/driver_settings.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace kxl {

namespace {

// The result points into the caller's text and lives no longer than it. Taking off '\r' is what
// lets files with CRLF line ends through.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<CallingConvention> conventionNamed(const std::string& value) {
    if (value == "cdecl" || value == "__cdecl") return CallingConvention::Cdecl;
    if (value == "stdcall" || value == "__stdcall") return CallingConvention::Stdcall;
    return std::nullopt;
}

}  // namespace

DriverSettings parseDriverSettings(std::string_view text) {
    DriverSettings settings;
    // A byte order mark, as Notepad may write one.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int number = 0;
    // An empty text still passes once, as a single blank line.
    while (!text.empty() || number == 0) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        // The last line may lack its newline: for 26 characters `end` is 26, and removing 27 would
        // be undefined.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']') continue;
        const size_t equals = line.find('=');
        std::optional<CallingConvention> convention;
        if (equals != std::string_view::npos &&
            lowered(trimmed(line.substr(0, equals))) == "calling_convention")
            convention = conventionNamed(lowered(trimmed(line.substr(equals + 1))));
        if (!convention) {
            settings.badLine = number;
            // Drops what an earlier good line had set.
            settings.plainNames.reset();
            return settings;
        }
        settings.plainNames = convention;
    }
    return settings;
}

}  // namespace kxl
