/*
 * Picks Russian or English for a page and writes its words, counts, measured values and dates in
 * that language. Words come from a constant table indexed by Text. Numbers are first written in
 * plain C form, by snprintf or record::number_text, and localised() then groups the digits and
 * changes the decimal mark. Dates are cut out of ISO text by position, and text that does not have
 * the expected shape comes back unchanged. Nothing here keeps changing state, so calls need no
 * order.
 */
#include "floor/language.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "record/number_text.h"

namespace shopfloor {

namespace {

struct Words {
    const char* ru;
    const char* en;
};

// Expanded from the same FLOOR_TEXTS list as enum Text, so a key's enum value is its index here.
// Both must keep using the one list, or text() would return another key's words.
constexpr Words kWords[] = {
#define FLOOR_TEXT_WORDS(key, ru, en) {ru, en},
    FLOOR_TEXTS(FLOOR_TEXT_WORDS)
#undef FLOOR_TEXT_WORDS
};

constexpr const char* kNoBreakSpace = "\u00A0";

// The cast to unsigned char matters: std::tolower is undefined for a negative char, which a byte
// above 127 may be.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Digits with the language's separator between each group of three.
std::string grouped(Lang l, std::string_view digits) {
    const char* sep = l == Lang::ru ? kNoBreakSpace : ",";
    std::string out;
    // A separator goes before a digit when a multiple of three digits remains: in "12345" that is
    // at i = 2, giving 12,345. The i > 0 test keeps "123" from starting with one.
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
        out += digits[i];
    }
    return out;
}

// A plain number ("-1234.5", "1e-05") written in the language: its whole
// part grouped, its decimal mark the language's; an exponent form only
// has its mark changed.
std::string localised(Lang l, const std::string& plain) {
    std::string sign, rest = plain;
    // The sign comes off before grouping, which counts characters: "-123" left whole would become
    // "-,123".
    if (!rest.empty() && rest[0] == '-') sign = "-", rest.erase(0, 1);
    if (rest.find_first_not_of("0123456789.") != std::string::npos) {
        if (l == Lang::ru)
            for (char& c : rest)
                if (c == '.') c = ',';
        return sign + rest;
    }
    const size_t dot = rest.find('.');
    // Without a point, dot is npos and substr takes the whole number. Decimals are never grouped:
    // 1234.56789 becomes 1,234.56789.
    std::string out = sign + grouped(l, std::string_view(rest).substr(0, dot));
    if (dot != std::string::npos) out += (l == Lang::ru ? "," : ".") + rest.substr(dot + 1);
    return out;
}

}  // namespace

Lang language_of(std::string_view header) {
    bool ru = false, en = false;
    while (!header.empty()) {
        const size_t comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        const size_t semi = item.find(';');
        const std::string tag = lower(trimmed(item.substr(0, semi)));
        double q = 1;
        if (semi != std::string_view::npos) {
            const std::string params = lower(item.substr(semi + 1));
            const size_t at = params.find("q=");
            // The weight only matters as zero or not, so "en,ru;q=0.1" still gives Russian. atof
            // yields 0 for text that is no number, which drops the language too.
            if (at != std::string::npos) q = std::atof(params.c_str() + at + 2);
        }
        if (q <= 0) continue;
        // Only the part before the first hyphen counts, so "en-US" and "en-GB" are both English.
        const std::string primary = tag.substr(0, tag.find('-'));
        ru = ru || primary == "ru";
        en = en || primary == "en";
    }
    return en && !ru ? Lang::en : Lang::ru;
}

std::optional<Lang> language_named(std::string_view code) {
    if (code == "ru") return Lang::ru;
    if (code == "en") return Lang::en;
    return std::nullopt;
}

const char* code_of(Lang l) {
    return l == Lang::ru ? "ru" : "en";
}

const char* text(Lang l, Text key) {
    const Words& w = kWords[static_cast<size_t>(key)];
    return l == Lang::ru ? w.ru : w.en;
}

std::string count_text(Lang l, int64_t n) {
    // Negating after the cast to unsigned also works for the smallest int64_t, whose negative does
    // not fit in int64_t.
    const std::string digits = std::to_string(n < 0 ? -static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
    return (n < 0 ? "-" : "") + grouped(l, digits);
}

std::string fixed_text(Lang l, double value, int decimals) {
    if (!std::isfinite(value)) return record::number_text(value);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string plain = buf;
    // For example -0.04 with one decimal prints as "-0.0" and is shown as 0.0.
    if (plain.find_first_not_of("-0.") == std::string::npos && plain[0] == '-') plain.erase(0, 1);  // -0.0
    return localised(l, plain);
}

std::string value_text(Lang l, double value) {
    return localised(l, record::number_text(value));
}

std::string rounded_text(Lang l, double value) {
    if (!std::isfinite(value)) return record::number_text(value);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", value);
    // Reading the rounded text back lets value_text choose the form: 10658.1234 becomes "10658.1",
    // then 10,658.1 in English.
    return value_text(l, std::strtod(buf, nullptr));
}

std::string percent_text(Lang l, double ratio) {
    if (!std::isfinite(ratio)) return "–";
    const std::string n = fixed_text(l, ratio * 100, 1);
    return l == Lang::ru ? n + kNoBreakSpace + "%" : n + "%";
}

std::string moment_text(Lang l, std::string_view iso) {
    // YYYY-MM-DDTHH:MM[...]
    if (iso.size() < 16 || iso[4] != '-' || iso[7] != '-' || (iso[10] != 'T' && iso[10] != ' ') ||
        iso[13] != ':')
        return std::string(iso);
    // Seconds and whatever follows the minutes are dropped.
    return day_text(l, iso.substr(0, 10)) + " " + std::string(iso.substr(11, 5));
}

std::string day_text(Lang l, std::string_view day) {
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::string(day);
    if (l == Lang::en) return std::string(day);
    return std::string(day.substr(8, 2)) + "." + std::string(day.substr(5, 2)) + "." +
           std::string(day.substr(0, 4));
}

// Only the length is checked here, not the hyphens.
std::string short_day_text(Lang l, std::string_view day) {
    if (day.size() != 10) return std::string(day);
    return l == Lang::ru ? std::string(day.substr(8, 2)) + "." + std::string(day.substr(5, 2))
                         : std::string(day.substr(5, 5));
}

std::string duration_text(Lang l, double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return "–";
    // Rounding comes before the split into minutes and seconds, so 59.6 gives 1 min 0 s and not 60
    // s. Minutes do not roll over into hours: 7200 gives 120 min 0 s.
    const int64_t s = std::llround(seconds);
    const std::string sec = std::to_string(s % 60) + kNoBreakSpace + text(l, Text::seconds_short);
    if (s < 60) return sec;
    return count_text(l, s / 60) + kNoBreakSpace + text(l, Text::minutes_short) + " " + sec;
}

std::string outcome_text(Lang l, std::string_view outcome) {
    if (outcome == "PASS") return text(l, Text::outcome_pass);
    if (outcome == "FAIL") return text(l, Text::outcome_fail);
    if (outcome == "ABORTED") return text(l, Text::outcome_aborted);
    return std::string(outcome);
}

std::string unit_outcome_text(Lang l, std::string_view outcome) {
    if (outcome == "PASS") return text(l, Text::unit_pass);
    if (outcome == "FAIL") return text(l, Text::unit_fail);
    if (outcome == "ABORTED") return text(l, Text::unit_aborted);
    return std::string(outcome);
}

// Handles what only a phase can have and leaves the rest to outcome_text, which returns an unknown
// outcome as it stands.
std::string phase_outcome_text(Lang l, std::string_view outcome) {
    if (outcome == "SKIP") return text(l, Text::phase_skip);
    if (outcome == "NOT_REACHED") return text(l, Text::phase_not_reached);
    if (outcome == "MISSING") return text(l, Text::phase_missing);
    return outcome_text(l, outcome);
}

}  // namespace shopfloor
