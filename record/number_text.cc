/*
 * Turns numbers and start times into text using std::to_chars, std::to_string and plain character
 * work, so no locale has a say.
 */
#include "record/number_text.h"

#include <charconv>
#include <cmath>

namespace record {

std::string number_text(double value) {
    // Handled first so that the sign of a NaN is dropped.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

std::string count_text(std::size_t count) {
    const std::string digits = std::to_string(count);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: in 22345 before index 2, as 5 - 2
        // = 3.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string date_text(std::string_view iso) {
    // YYYY-MM-DDTHH:MM[:SS]
    if (iso.size() < 16 || iso[4] != '-' || iso[7] != '-' || iso[10] != 'T' || iso[13] != ':')
        return std::string(iso);
    std::string out(iso.substr(0, 16));
    out[10] = ' ';
    return out;
}

}  // namespace record
