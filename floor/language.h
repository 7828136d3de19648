// The pages' language: Russian or English, chosen from the browser's
// Accept-Language (Russian first) or by ?lang=; the words of the pages
// (floor/texts.h) and how numbers and dates are written in each.
//
//                 Russian               English
//   a count       12 345 (no-break)     12,345
//   a decimal     1 234,5               1,234.5
//   a share       95,2 %                95.2%
//   a moment      17.12.2026 14:42      2026-12-17 14:42
//   a day         17.12.2026            2026-12-17
#ifndef FLOOR_LANGUAGE_H
#define FLOOR_LANGUAGE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "floor/texts.h"

namespace shopfloor {

enum class Lang { ru, en };

// From an Accept-Language header: Russian when it accepts Russian (with
// or without English) or names neither; English when it accepts English
// but not Russian.  A language given q=0 is refused, not accepted.
Lang language_of(std::string_view accept_language);
// "ru" or "en"; none for any other text.
std::optional<Lang> language_named(std::string_view code);
const char* code_of(Lang l);

enum class Text {
#define FLOOR_TEXT_KEY(key, ru, en) key,
    FLOOR_TEXTS(FLOOR_TEXT_KEY)
#undef FLOOR_TEXT_KEY
};
const char* text(Lang l, Text key);

// The formats of the table above.
std::string count_text(Lang l, int64_t n);
std::string fixed_text(Lang l, double value, int decimals);
// A measured value in its shortest exact form ("45.2", "1e-05"),
// with the language's decimal mark and thousands separator.
std::string value_text(Lang l, double value);
// The same to six significant digits (a mean, a σ): "10 658,1".
std::string rounded_text(Lang l, double value);
// A share (0..1) as a percentage with one decimal; "–" for none (NaN).
std::string percent_text(Lang l, double ratio);
std::string moment_text(Lang l, std::string_view iso);     // "2026-12-17T14:42:05" -> the moment
std::string day_text(Lang l, std::string_view day);        // "2026-12-17" -> the day
std::string short_day_text(Lang l, std::string_view day);  // "17.12" / "12-17"
std::string duration_text(Lang l, double seconds);         // "1 мин 30 с" / "1 min 30 s"
// "PASS", "FAIL", "ABORTED" of a run, or of a board's last run.
std::string outcome_text(Lang l, std::string_view outcome);
std::string unit_outcome_text(Lang l, std::string_view outcome);
// A phase's: those of a run, and SKIP, NOT_REACHED, MISSING.
std::string phase_outcome_text(Lang l, std::string_view outcome);

}  // namespace shopfloor

#endif
