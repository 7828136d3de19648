// Days and moments as the floor's pages take them: a day "YYYY-MM-DD",
// the server's local date, days counted on, and a UTC moment
// ("2026-12-17T11:42:05Z") in the server's local time.
#ifndef FLOOR_DAYS_H
#define FLOOR_DAYS_H

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace shopfloor {

// Whether `text` is a day of the calendar written "YYYY-MM-DD".
bool is_day(const std::string& text);

// `day` moved by `days` (negative: back); `day` must be is_day.
std::string add_days(const std::string& day, int days);

// Every day from `from` to `to`, both included (none when to < from).
std::vector<std::string> days_from_to(const std::string& from, const std::string& to);

// The server's local date at `at`.
std::string local_day(std::chrono::system_clock::time_point at);

// A UTC moment "YYYY-MM-DDTHH:MM:SSZ" as a time point; none when it is no
// such text.
std::optional<std::chrono::system_clock::time_point> utc_moment(const std::string& text);

// A UTC moment in the server's local time, "YYYY-MM-DDTHH:MM:SS"; any
// other text as it is.
std::string local_time_of(const std::string& utc);

}  // namespace shopfloor

#endif
