// Numbers and dates as text, the same in every locale: a measurement's
// value in its shortest exact form ("45.2", "8192", "1e-05"), a count for
// people to read ("100,000"), a start time for people to read
// ("2026-12-17 14:42").
#ifndef RECORD_NUMBER_TEXT_H
#define RECORD_NUMBER_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace record {

// The shortest form that reads back as the same double.
std::string number_text(double value);

// A count with a comma between each group of three digits: "7", "1,234",
// "100,000".
std::string count_text(std::size_t count);

// An ISO 8601 start time ("2026-12-17T14:42:05") to the minute, with a
// space for the T: "2026-12-17 14:42"; any other text as it is.
std::string date_text(std::string_view iso);

}  // namespace record

#endif
