/*
 * Converts day and moment texts to chrono calendar values and back. day_of is the one parser of a
 * day, used by is_day, add_days, days_from_to and utc_moment, and text_of writes a day back as
 * text. The functions that give local time go through time_t and localtime_r instead, so their
 * answers follow the process's time zone.
 */
#include "floor/days.h"

#include <ctime>

namespace shopfloor {

namespace {

using namespace std::chrono;

std::optional<year_month_day> day_of(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return std::nullopt;
    // stoi cannot throw here: the checks above left nothing but digits in these places.
    const year_month_day d{year(std::stoi(text.substr(0, 4))),
                           month(static_cast<unsigned>(std::stoi(text.substr(5, 2)))),
                           day(static_cast<unsigned>(std::stoi(text.substr(8, 2))))};
    // Refuses what has the right form but is no date: 2026-02-30 gets this far and fails ok().
    if (!d.ok()) return std::nullopt;
    return d;
}

std::string text_of(const year_month_day& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    return buf;
}

}  // namespace

bool is_day(const std::string& text) {
    return day_of(text).has_value();
}

std::string add_days(const std::string& d, int days) {
    // Counting in sys_days carries over months and years: 2026-12-31 plus 1 gives 2027-01-01. The
    // optional is dereferenced unchecked, hence the precondition on `d`.
    return text_of(year_month_day{sys_days{*day_of(d)} + std::chrono::days{days}});
}

std::vector<std::string> days_from_to(const std::string& from, const std::string& to) {
    std::vector<std::string> out;
    const auto a = day_of(from), b = day_of(to);
    // A bound that is no day gives the same empty list as a reversed range.
    if (!a || !b) return out;
    for (sys_days d{*a}; d <= sys_days{*b}; d += std::chrono::days{1})
        out.push_back(text_of(year_month_day{d}));
    return out;
}

std::string local_day(system_clock::time_point at) {
    const std::time_t t = system_clock::to_time_t(at);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

std::optional<system_clock::time_point> utc_moment(const std::string& text) {
    if (text.size() != 20 || text[10] != 'T' || text[19] != 'Z' || !is_day(text.substr(0, 10)))
        return std::nullopt;
    std::tm tm{};
    if (std::sscanf(text.c_str() + 11, "%2d:%2d:%2d", &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 3)
        return std::nullopt;
    const year_month_day d = *day_of(text.substr(0, 10));
    return sys_days{d} + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
}

std::string local_time_of(const std::string& utc) {
    const auto at = utc_moment(utc);
    if (!at) return utc;
    const std::time_t t = system_clock::to_time_t(*at);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

}  // namespace shopfloor
