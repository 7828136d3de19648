// Reading a run's record from its two logs.
//
// Each log is read by itself into a view: the phases it reached, its error
// lines and measurements by phase, the board's fields, the verdict.  The
// protocol log gives the run's course and verdict; the screen log adds the
// detail lines that stand only there (identification addresses, memory
// mismatches, link pairs, PLD words) and stands in for a protocol log that
// lost its beginning.
#include "record/reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "messages/messages.h"
#include "record/catalogue.h"
#include "record/files.h"
#include "record/log_file.h"
#include "record/utf8_text.h"

namespace record {

namespace {

namespace fs = std::filesystem;

// What read_log gathers from one log before read_run_from_bytes weighs it against the other. A
// default view stands for an absent screen log: verdict -1, last_phase -1, empty lists and zero
// line numbers, so second_run and the merging of phases can go over both views without asking
// whether the second was read. The arrays are indexed by PhaseId.
struct LogView {
    bool present = false;
    std::string name;
    std::string role;  // "protocol" or "screen"
    bool has_header = false;
    bool any_recognised = false;
    bool first_line_recognised = false;
    bool header_cut = false;  // nothing but a header cut short
    std::string start_time;
    // A value of 0 or more means a verdict line was seen. verdict_pass is still needed beside it,
    // since a failure line whose count reads as 0 also leaves 0 here.
    int verdict = -1;  // -1 none, else the error count (0: the success verdict)
    bool verdict_pass = false;
    std::array<bool, ph_count> started{}, skipped{};
    std::array<std::vector<LogLine>, ph_count> errors;
    std::array<std::vector<Measurement>, ph_count> measures;
    // A line that comes again overwrites the earlier value, except for the serial number, where
    // the first one stays together with its line number.
    std::map<std::string, std::string> board, configuration;
    std::vector<LogLine> unrecognised;
    std::vector<std::string> notes;
    std::string line_ends = "none";
    bool last_unterminated = false;
    int headers = 0, second_header_line = 0;   // date lines: a second one begins another run
    int verdicts = 0, after_verdict_line = 0;  // a line of a run after the verdict: another run's
    bool fatal = false;                        // a message the utility ends a run on
    bool last_line_unrecognised = false;       // the last line no message: cut inside it
    int last_phase = -1;                       // the last phase it reached
    // Where the serial number and the header's time stand, and the lines in
    // all: a log's last line may be cut short, so it is not compared.
    int serial_line = 0, time_line = 0, line_count = 0;
};

// Fields are taken by position. An index past the end gives "", which number() turns into 0, so a
// message with fewer conversions than its case asks for reads nothing out of bounds.
std::string field(const FieldList& f, size_t i) {
    return i < f.size() ? std::string(f[i]) : std::string();
}

// A conversion's text as a number: what printf wrote of it, read back
// (the longest number at its beginning; 0 where there is none).
double number(std::string_view text) {
    // std::from_chars takes no leading plus sign, though printf can write one: without this step
    // "+3.5" would read as 0.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    // from_chars ignores the locale, so the decimal point is a dot whatever the program has set,
    // and it stops at the first character that does not fit: "12.5abc" gives 12.5.
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value untouched when the number is out of range, so without this branch
    // "1e999" would come out as 0 instead of infinity. The copy to a string gives strtod the NUL
    // end it needs.
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond a double: strtod's answer (infinity, or zero towards 0).
        return std::strtod(std::string(text).c_str(), nullptr);
    }
    return r.ec == std::errc() ? value : 0;
}

// Keeps each name once in a phase's list, in the order first seen; a repeat changes the value but
// leaves the units. ph must be a real phase, because it indexes the array unchecked.
void set_measure(LogView& v, PhaseId ph, std::string_view name, double value, const char* units) {
    std::vector<Measurement>& list = v.measures[ph];
    for (Measurement& m : list)
        if (m.name == name) {
            m.value = value;  // a test run again (continuous mode): its last value
            return;
        }
    if (list.empty()) list.reserve(12);  // the most a phase has: the exchange's ten rates and more
    Measurement& m = list.emplace_back();
    m.name = name;
    m.value = value;
    m.units = units;
}

// The units of a measurement named in measurement_names().
const char* units_of(std::string_view name) {
    // The returned pointer leads into the entry's own string, so it relies on the list outliving
    // the call. A name not in the list has "" for its units.
    for (const MeasurementKind& k : measurement_names())
        if (k.name == name) return k.units.c_str();
    return "";
}

// Whether `text` can be the beginning of a line of `format`'s first piece
// (a header cut short): literal bytes equal, conversions digits or blanks.
bool prefix_of_format(std::string_view text, std::string_view format) {
    // A format may open with a newline, while the lines compared with it come without their line
    // ends, so it is dropped first.
    if (!format.empty() && format.front() == '\n') format.remove_prefix(1);
    size_t i = 0, f = 0;
    // The loop ends when the text is used up, whatever is left of the format: that is the accepted
    // case, and an empty text passes at once. With the format "Date: %02d.%02d", the text "Date:
    // 1" is accepted, while "Date: x" fails, because the conversion takes no character and the x
    // is then held against the dot.
    while (i < text.size()) {
        if (f >= format.size()) return false;
        if (format[f] == '%') {
            ++f;
            while (f < format.size() && !std::isalpha(static_cast<unsigned char>(format[f]))) ++f;
            // Steps over the conversion's letter; flags and width were passed just above. The
            // digits and blanks it may have written are then taken without counting them, so a
            // number cut short still fits.
            ++f;
            while (i < text.size() && (text[i] == ' ' || (text[i] >= '0' && text[i] <= '9'))) ++i;
            continue;
        }
        if (text[i] != format[f]) return false;
        ++i;
        ++f;
    }
    return true;
}

// read_log has already turned the date round to year first and padded the hour, so joining is
// enough: "2003-05-07" and "09:04:05" give "2003-05-07T09:04:05".
std::string iso_time(const std::string& date, const std::string& time) {
    // date "dd.mm.yyyy" fields, time "h:mm:ss" fields, joined as given.
    return date + "T" + time;
}

// What a log keeps of lines no definition matches: the first so many, each
// up to so many bytes (a real log has none; a file that is no log but for
// its header would otherwise take memory by the line).
constexpr size_t kMaxUnrecognisedKept = 1000;
// Together the two limits hold what is kept of one log's unmatched lines to 1000 * 4096 =
// 4,096,000 bytes, counted before the conversion to UTF-8.
constexpr size_t kMaxLineKept = 4096;

// Goes through the log once. match_line cuts a line into pieces, the switch enters each piece's
// message into the view, and the code after the switch settles which phase the line belongs to and
// where its errors go. The current phase is carried from line to line, so the order of the steps
// within the loop matters. What can be told only at the end (warnings still waiting, the last
// phase, a header cut short) follows the loop.
LogView read_log(std::string_view bytes, const std::string& name, const std::string& role) {
    LogView v;
    v.present = true;
    v.name = name;
    v.role = role;
    LineReader lines(bytes);
    std::array<std::string_view, 3> first_lines;  // what a header cut short is told by
    const std::vector<Message>& msgs = messages();

    // The phase the log is in. Once set, it moves only at a phase's start or its skip notice; a
    // stray line of another phase leaves it alone.
    PhaseId cur = ph_none;
    bool after_header = false;
    std::string date, time;
    std::string rate_name;
    std::vector<LogLine> pending;  // selection warnings: they count for the test asked next
    // Declared outside the loop so that its storage can be used again from line to line.
    std::vector<PieceMatch> pieces;
    bool first_non_empty = true;

    size_t unrecognised_left_out = 0;
    for (std::string_view line; lines.next(line);) {
        // The count already includes the line just read, so n is its index from 0 and line_no its
        // number from 1. Empty lines are counted too, which keeps the numbers in messages equal to
        // those an editor shows.
        const size_t n = lines.count() - 1;
        if (n < first_lines.size()) first_lines[n] = line;
        const int line_no = static_cast<int>(std::min<size_t>(lines.count(), INT32_MAX));
        // This stands after the numbering and after first_lines, which need the empty lines, and
        // before the matching, so that the empty line a log begins with does not count as its
        // first unrecognised one.
        if (line.empty()) continue;
        const bool ok = match_line(line, pieces);
        // Overwritten at each line that is not empty, so after the loop it tells of the last such
        // line; empty lines at the end do not change it.
        v.last_line_unrecognised = !ok;
        if (first_non_empty) {
            v.first_line_recognised = ok;
            first_non_empty = false;
        }
        if (!ok) {
            // The first of them kept, the rest counted: a file that is no log
            // but for its header cannot fill the memory.
            if (v.unrecognised.size() < kMaxUnrecognisedKept)
                v.unrecognised.push_back({to_utf8(line.substr(0, kMaxLineKept)), {role, line_no}});
            else
                ++unrecognised_left_out;
            // The continue below skips the same step at the end of the loop, so it is done here:
            // after the header the log is in identification even when its first line matches
            // nothing. The phase is not marked as started by this.
            if (after_header && cur == ph_none) cur = ph_identification;
            continue;
        }
        v.any_recognised = true;
        if (v.verdicts > 0 && v.after_verdict_line == 0) {
            // Only a warning that a log could not be written may follow the verdict.
            bool warning = true;
            // Each piece has to be a log warning; a single other piece makes the line one of
            // another run.
            for (const PieceMatch& pm : pieces)
                warning = warning && msgs[pm.message].what == Meaning::log_warning;
            if (!warning) v.after_verdict_line = line_no;
        }
        // The phase this line is filed under, which can differ from cur. The first piece that
        // yields a phase decides.
        PhaseId line_phase = ph_none;
        bool error = false, selection = false;
        // The span starts turned inside out, so the first error piece sets both ends through min
        // and max.
        size_t error_begin = line.size(), error_end = 0;  // the error pieces' span of the line
        for (const PieceMatch& pm : pieces) {
            const Message& mg = msgs[pm.message];
            const auto& f = pm.fields;
            PhaseId ph = mg.phase;
            switch (mg.what) {
                case Meaning::date:
                    if (++v.headers == 2) v.second_header_line = line_no;
                    // This continue goes on to the line's next piece and skips the phase
                    // bookkeeping below the switch. A second header is thus noted by its line but
                    // does not change the start time of the first.
                    if (v.headers > 1) continue;
                    // The message gives day, month, year: "07", "05", "2003" become "2003-05-07".
                    if (f.size() == 3) date = field(f, 2) + "-" + field(f, 1) + "-" + field(f, 0);
                    // The header counts as one only in its proper place, an empty first line and
                    // the date on the second. A date found elsewhere still gives the start time
                    // but leaves has_header false.
                    if (line_no == 2 && first_lines[0].empty()) v.has_header = true;
                    after_header = true;
                    continue;
                case Meaning::time:
                    if (v.headers > 1) continue;
                    v.time_line = line_no;
                    if (f.size() == 3) {
                        std::string h = field(f, 0);
                        // The hour may have one digit; "9" becomes "09", which gives all start
                        // times the same width.
                        if (h.size() < 2) h = "0" + h;
                        time = h + ":" + field(f, 1) + ":" + field(f, 2);
                    }
                    after_header = true;
                    continue;
                case Meaning::phase_start:
                    // From here on, lines whose message has no phase of its own count for this
                    // one.
                    cur = ph;
                    v.started[ph] = true;
                    break;
                case Meaning::skip:
                    // A skip notice also moves the log on to its phase, but marks it as skipped
                    // rather than started; the outcome chosen in read_run_from_bytes depends on
                    // the difference.
                    cur = ph;
                    v.skipped[ph] = true;
                    break;
                case Meaning::verdict_pass:
                    ++v.verdicts;
                    v.verdict = 0;
                    v.verdict_pass = true;
                    break;
                case Meaning::verdict_fail:
                    ++v.verdicts;
                    // The count is held to 2,000,000,000 before the cast, since converting a
                    // double beyond the range of int is undefined. A negative count becomes 0,
                    // because -1 would mean that no verdict was seen.
                    v.verdict = static_cast<int>(std::min(number(field(f, 0)), 2.0e9));
                    if (v.verdict < 0) v.verdict = 0;
                    break;
                case Meaning::log_warning:
                    v.notes.push_back(role + " log, line " + std::to_string(line_no) + ": " + to_utf8(line));
                    break;
                case Meaning::selection_warning:
                    // Nothing is filed yet: the whole line goes to pending once all its pieces
                    // have been looked at.
                    selection = true;
                    break;
                case Meaning::board_title: {
                    const std::string title = field(f, 0);
                    const std::string name_part(msg::kBoardName);
                    // A test for a title that begins with the name. If the name were "ABC " and
                    // the title "ABC 2.1", the name kept would be "ABC" and the version "2.1": the
                    // blanks are trimmed from the name alone, while the version is cut after the
                    // full prefix.
                    if (title.rfind(name_part, 0) == 0) {
                        std::string nm = name_part;
                        while (!nm.empty() && nm.back() == ' ') nm.pop_back();
                        v.board["name"] = to_utf8(nm);
                        v.board["version"] = to_utf8(title.substr(name_part.size()));
                    } else {
                        v.board["name"] = to_utf8(title);
                    }
                    break;
                }
                case Meaning::serial:
                    // The first serial number stays. Its line is kept with it because not_one_run
                    // does not compare a value from a log's last line.
                    if (v.serial_line == 0) {
                        v.board["serial"] = field(f, 0);
                        v.serial_line = line_no;
                    }
                    break;
                case Meaning::pld_version:
                    v.board["pld_version"] = field(f, 0) + "." + field(f, 1) + "." + field(f, 2);
                    break;
                case Meaning::bus_device:
                    v.board["bus"] = field(f, 0);
                    v.board["device"] = field(f, 1);
                    break;
                case Meaning::controller_addresses:
                    v.board["controller_memory"] = "0x" + field(f, 0);
                    v.board["controller_io"] = "0x" + field(f, 1);
                    break;
                case Meaning::device_addresses:
                    v.board["device_memory"] = "0x" + field(f, 0);
                    v.board["device_io"] = "0x" + field(f, 1);
                    break;
                case Meaning::irq_line:
                    v.board["irq"] = field(f, 0);
                    break;
                case Meaning::dsp_clock:
                    v.board["dsp_clock_mhz"] = field(f, 0);
                    set_measure(v, ph_identification, "dsp_clock_mhz", number(field(f, 0)), "MHz");
                    break;
                case Meaning::dpram_layout:
                    v.configuration["dpram"] = field(f, 1) + " words";
                    break;
                case Meaning::sdram_absent:
                    // read_run_from_bytes looks for exactly this value to explain why the SDRAM
                    // phase did not run; change both together.
                    v.configuration["sdram_size"] = "none";
                    break;
                case Meaning::sdram_size:
                    v.configuration["sdram_size"] = field(f, 0) + " Kwords";
                    // The configuration keeps the text as logged, the measurement counts single
                    // words: 4096 Kwords become 4,194,304.
                    set_measure(v, ph_configuration, "sdram_size", number(field(f, 0)) * 1024, "words");
                    break;
                case Meaning::sdram_control:
                    v.configuration["sdrcon"] = "0x" + field(f, 0);
                    break;
                case Meaning::sdram_speed:
                    v.configuration["sdram_speed"] = field(f, 0) + " MB/s";
                    break;
                case Meaning::rate_heading:
                    // The heading names the rate and a later line gives the figure, so the name
                    // has to outlast this line.
                    rate_name = mg.measure;
                    break;
                case Meaning::rate:
                    // A heading serves for one rate. It is cleared after use, so a further rate
                    // without a heading of its own is dropped rather than overwriting the one
                    // before.
                    if (!rate_name.empty())
                        set_measure(v, ph_host_exchange, rate_name, number(field(f, 0)), "MB/s");
                    rate_name.clear();
                    break;
                case Meaning::measurement: {
                    const PhaseId at = ph != ph_none ? ph : cur;  // ph_none: the phase the log is in
                    // With neither a phase of its own nor a current one, the value is dropped, as
                    // there is no list to put it in.
                    if (at != ph_none)
                        set_measure(v, at, mg.measure, number(field(f, 0)), units_of(mg.measure));
                    break;
                }
                case Meaning::signals:
                    // The number of signals is part of the message's fixed text, so it is read
                    // from the format and not from a field. The interrupt line is an optional
                    // field of the same message.
                    set_measure(v, ph_interrupts, mg.measure, static_cast<double>(first_number(mg.format)),
                                "signals");
                    if (!f.empty()) set_measure(v, ph_interrupts, "irq", number(field(f, 0)), "");
                    break;
                case Meaning::fft_done:
                    set_measure(v, ph_fft, "fft_cycles", number(field(f, 0)), "cycles");
                    set_measure(v, ph_fft, "fft_us", number(field(f, 1)), "us");
                    break;
                case Meaning::fft_cycles_over:
                    set_measure(v, ph_fft, "fft_cycles", number(field(f, 0)), "cycles");
                    break;
                case Meaning::fatal:
                    v.fatal = true;
                    break;
                case Meaning::plain:
                    break;
            }
            // Fills in a phase only while there is none: the piece's own first, then
            // identification if the header has gone by. A log without a header takes its phase
            // from the first piece that has one.
            if (cur == ph_none) cur = ph != ph_none ? ph : after_header ? ph_identification : ph_none;
            // A piece without a phase stands for the current one, so what comes first on the line
            // wins over a later piece's own phase.
            if (line_phase == ph_none) line_phase = ph != ph_none ? ph : cur;
            if (mg.error) {
                error = true;
                // The span grows to cover all error pieces of the line: pieces at 0 to 10 and 12
                // to 20 give 0 to 20, with what lies between them.
                error_begin = std::min(error_begin, pm.begin);
                error_end = std::max(error_end, pm.end);
            }
        }
        // Header pieces leave the switch by continue and so miss the bookkeeping there. This and
        // the next step catch up for them.
        if (after_header && cur == ph_none) cur = ph_identification;
        if (line_phase == ph_none) line_phase = cur;
        if (line_phase != ph_none && line_phase != cur && !v.started[line_phase] && !v.skipped[line_phase]) {
            // A header-less log (created anew mid-run) begins inside a phase.
            v.started[line_phase] = true;
        }
        // Header lines come here as well, so a log that holds no more than its date line already
        // counts as having started identification.
        if (line_phase == ph_identification) v.started[ph_identification] = true;
        // The continue keeps the warning from being filed a second time as an ordinary error. It
        // waits until a line's phase is known to be started or skipped.
        if (selection) {
            pending.push_back({to_utf8(line), {role, line_no}});
            continue;
        }
        // A test's key asked: the selection warnings before it count for it.
        if (!pending.empty() && line_phase != ph_none && (v.started[line_phase] || v.skipped[line_phase])) {
            // Placed before this line's own error is added, which keeps the log's order. The
            // warnings become errors of the phase, so a test that was switched off comes out as
            // failed when one of them precedes its notice.
            for (LogLine& l : pending) v.errors[line_phase].push_back(std::move(l));
            pending.clear();
        }
        if (error) {
            // An error met before a phase is known goes to identification, the place where a run
            // begins.
            const PhaseId at = line_phase == ph_none ? ph_identification : line_phase;
            // Without what shares its line but is no error (a memory test's
            // "done" that overwrote it on the console).
            v.errors[at].push_back(
                {to_utf8(line.substr(error_begin, error_end - error_begin)), {role, line_no}});
        }
    }
    // No test was asked after these warnings, so they count for the phase the log ended in;
    // without this they would be lost.
    for (LogLine& l : pending) v.errors[cur == ph_none ? ph_identification : cur].push_back(std::move(l));
    // The highest phase started or skipped, not the one logged last. The comparison with it later
    // relies on the phases being numbered in run order.
    for (int k = 0; k < ph_count; ++k)
        if (v.started[k] || v.skipped[k]) v.last_phase = k;
    v.line_count = static_cast<int>(std::min<size_t>(lines.count(), INT32_MAX));
    v.line_ends = lines.line_ends();
    v.last_unterminated = lines.last_unterminated();
    if (unrecognised_left_out > 0)
        v.notes.push_back(std::to_string(unrecognised_left_out) + " more lines of " + name +
                          " that no definition matches are not kept (the first " +
                          std::to_string(kMaxUnrecognisedKept) + " are)");
    // A start time needs both halves; with one of them missing it stays empty and the other log's
    // time can stand in.
    if (!date.empty() && !time.empty()) v.start_time = iso_time(date, time);

    // Nothing but a header cut short.
    const size_t count = lines.count();
    if (!v.has_header && count <= 3 && lines.last_unterminated() && count > 0 && first_lines[0].empty()) {
        bool prefix = true;
        if (count >= 2) prefix = prefix_of_format(first_lines[1], msg::kLogDateFormat);
        if (prefix && count == 3) prefix = prefix_of_format(first_lines[2], msg::kLogTimeFormat);
        v.header_cut = prefix;
    }
    return v;
}

// Whether a log's bytes are such a log at all.
bool is_run_log(const LogView& v, std::string_view bytes) {
    // Empty bytes are accepted: the run ended before its header was written, and the caller adds a
    // note saying so.
    if (bytes.empty() || v.has_header || v.header_cut) return true;
    // A lone line end is the header's first, empty line with nothing after it.
    if (bytes == "\n" || bytes == "\r\n" || bytes == "\r") return true;
    // A log without a header passes on its first non-empty line alone; later unmatched lines do
    // not make it be refused.
    return v.first_line_recognised;
}

// The error lines of a phase from both logs, each once, in run order: a
// line in both logs is taken from the protocol log.
std::vector<LogLine> merge_errors(std::vector<LogLine> p, std::vector<LogLine> s) {
    // With one side empty there is nothing to pair, and the other list is handed back whole,
    // repeated lines included.
    if (s.empty()) return p;
    if (p.empty()) return s;
    // For each text, how many times it still occurs in the part of the screen list not yet taken.
    // This tells whether a protocol line will find its partner further on.
    std::unordered_map<std::string, int> left_in_screen;
    for (const LogLine& l : s) ++left_in_screen[l.text];
    std::vector<LogLine> out;
    size_t i = 0, j = 0;
    while (i < s.size() || j < p.size()) {
        // The same line in both logs: the protocol's copy is kept and both lists move on, so that
        // two equal lines pair off one by one.
        if (j < p.size() && i < s.size() && s[i].text == p[j].text) {
            --left_in_screen[s[i].text];
            out.push_back(std::move(p[j]));
            ++i;
            ++j;
        } else if (j < p.size() && (i >= s.size() || left_in_screen[p[j].text] == 0)) {
            // No partner is left in the screen list, so the line goes out now.
            out.push_back(std::move(p[j++]));
        } else {
            // The protocol line has its partner further on, so the screen's extra lines go first.
            // Protocol lines A, C and screen lines A, b, C give A, b, C, with A and C from the
            // protocol log. The count is lowered before the move, which may empty the text.
            --left_in_screen[s[i].text];
            out.push_back(std::move(s[i++]));
        }
    }
    return out;
}

// Builds the text of the refusal: one message for a log that seems to have been converted to
// UTF-8, another for a file that is something else.
std::string not_a_log(const std::string& name, std::string_view bytes) {
    // The first line that holds anything (a log's first line is empty).
    std::string_view rest = bytes.substr(0, 4096);
    std::string_view first;
    // Blank lines are passed over until one holds text or the first 4096 bytes run out; in the
    // second case the message quotes an empty line.
    while (!rest.empty() && first.empty()) {
        const size_t nl = rest.find('\n');
        first = rest.substr(0, nl);
        while (!first.empty() && (first.back() == '\r' || first.back() == ' ')) first.remove_suffix(1);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    // Its beginning, to a line end (a character is never cut in two).
    std::string_view beginning = bytes.substr(0, 65536);
    // Cutting after the last newline keeps whole lines. With no newline in the part, npos + 1
    // wraps to 0 and the beginning is left empty.
    if (beginning.size() < bytes.size()) beginning = beginning.substr(0, beginning.rfind('\n') + 1);
    if (looks_like_utf8(beginning)) {
        // The line is UTF-8 already, so it does not go through to_utf8 as in the message below.
        return name + ": is not read as a log of ktr620test: it looks like UTF-8 text (its line \"" +
               escape_non_utf8(first.substr(0, 60)) +
               "\"), and logs are read as the utility writes them, in Windows-1251; give the logs as they "
               "were written (a copy converted with iconv can be converted back: iconv -f UTF-8 -t "
               "WINDOWS-1251)";
    }
    return name + ": is not a log of ktr620test: its first line (\"" + to_utf8(first.substr(0, 60)) +
           "\") is none the utility writes, and it has no date and time header; give a run's directory or its "
           "protocol log (protoc1.log ... protoc8.log, protocol.log)";
}

// The NUL bytes a log ends in (a power loss leaves a file's last blocks so).
size_t nul_tail(std::string_view bytes) {
    // A file of nothing but NUL bytes gives its full size, which is how the caller tells it from
    // one with a damaged end; an empty file gives 0.
    size_t n = 0;
    while (n < bytes.size() && bytes[bytes.size() - 1 - n] == '\0') ++n;
    return n;
}

// A log that holds two runs: what shows it, or "".
std::string second_run(const LogView& v) {
    // Both line numbers are 0 in a view that was not filled, so an absent screen log gives "".
    if (v.second_header_line > 0)
        return v.name + " holds two runs: a second date and time header at line " +
               std::to_string(v.second_header_line);
    if (v.after_verdict_line > 0)
        return v.name + " holds two runs: line " + std::to_string(v.after_verdict_line) +
               " follows the run's verdict";
    return std::string();
}

// Why two logs are not the logs of one run, or "".
std::string not_one_run(const LogView& p, const LogView& s) {
    // A line is compared only where it is whole: not the last line (which
    // may be cut short).
    const auto whole = [](const LogView& v, int line) { return line > 0 && line < v.line_count; };
    // Both comparisons add to this text, so a pair that differs in time and in serial number is
    // reported with both, joined by "; ".
    std::string differs;
    if (p.has_header && s.has_header && whole(p, p.time_line) && whole(s, s.time_line) &&
        p.start_time != s.start_time)
        differs = "their headers' date and time differ (" + p.start_time + " in " + p.name + ", " +
                  s.start_time + " in " + s.name + ")";
    // A serial number found in one log alone is no difference. One on a log's last line is left
    // out too: "12" against "1234" may be the same number cut short.
    const auto ps = p.board.find("serial"), ss = s.board.find("serial");
    if (ps != p.board.end() && ss != s.board.end() && whole(p, p.serial_line) && whole(s, s.serial_line) &&
        ps->second != ss->second)
        differs += (differs.empty() ? "" : "; ") + std::string("their serial numbers differ (") + ps->second +
                   " in " + p.name + ", " + ss->second + " in " + s.name + ")";
    return differs;
}

}  // namespace

// Makes the record from bytes already in memory. An empty screen_name means there is no screen
// log. Each log is stripped of its NUL tail, read into a view and checked; then the two are
// checked to be of one run, the ending is chosen and the phases are merged one by one. What cannot
// be read as one run throws ReadError, while damage that leaves something to read becomes a note.
RunRecord read_run_from_bytes(const std::string& protocol_log, const std::string& screen_log,
                              const std::string& protocol_name, const std::string& screen_name) {
    RunRecord r;
    std::vector<std::string> damage;  // notes on the logs' bytes, first among the notes
    const size_t p_nul = nul_tail(protocol_log);
    // An empty protocol log has a NUL tail of 0 and goes on, to be noted as a run ended early; one
    // made up of NUL bytes is refused.
    if (p_nul > 0 && p_nul == protocol_log.size())
        throw ReadError(
            protocol_name + ": holds nothing but " + std::to_string(p_nul) +
            " NUL bytes (as a power loss leaves a file): there is no run to read in it; the run's "
            "record is lost with it, so retest the board");
    std::string_view protocol_bytes(protocol_log);
    // Cut off before reading, so that the NUL bytes are not taken as part of a last line.
    protocol_bytes.remove_suffix(p_nul);
    if (p_nul > 0)
        damage.push_back(
            protocol_name + " ends in " + std::to_string(p_nul) +
            " NUL bytes (as a power loss leaves a file): read up to them, the run taken as cut short");
    LogView p = read_log(protocol_bytes, protocol_name, "protocol");
    if (!is_run_log(p, protocol_bytes)) throw ReadError(not_a_log(protocol_name, protocol_bytes));
    // May turn false below while screen_name stays filled. The note about having no screen log
    // tests the name, so a screen log of NUL bytes gets its own note and not that one as well.
    bool screen_present = !screen_name.empty();
    std::string_view screen_bytes(screen_log);
    LogView s;
    if (screen_present) {
        const size_t s_nul = nul_tail(screen_log);
        screen_bytes.remove_suffix(s_nul);
        if (s_nul > 0 && s_nul == screen_log.size()) {
            damage.push_back(
                screen_name + " holds nothing but " + std::to_string(s_nul) +
                " NUL bytes (as a power loss leaves a file): the record is read from the protocol "
                "log alone");
            // The view s keeps its defaults and adds nothing to the record.
            screen_present = false;
        } else {
            if (s_nul > 0)
                damage.push_back(screen_name + " ends in " + std::to_string(s_nul) +
                                 " NUL bytes (as a power loss leaves a file): read up to them");
            s = read_log(screen_bytes, screen_name, "screen");
            if (!is_run_log(s, screen_bytes)) throw ReadError(not_a_log(screen_name, screen_bytes));
        }
    }
    // One run, in both logs.
    for (const LogView* v : {&p, &s})
        if (const std::string two = second_run(*v); !two.empty())
            throw ReadError(two + " (logs joined together?); give each run's own pair of logs");
    if (screen_present)
        if (const std::string differs = not_one_run(p, s); !differs.empty())
            throw ReadError(protocol_name + " and " + screen_name + " are not the logs of one run: " +
                            differs + " (a log left from another run?); give a run's own pair of logs");

    r.protocol = {protocol_name, true, p.line_ends};
    r.screen = {screen_name, screen_present, screen_present ? s.line_ends : std::string()};
    r.notes = std::move(damage);
    if (screen_name.empty())
        r.notes.push_back(
            "no screen log beside " + protocol_name +
            ": the record is read from the protocol log alone (the detail lines that stand only in the "
            "screen log are missing)");
    if (protocol_bytes.empty())
        r.notes.push_back(protocol_name + " is empty: the run ended before its header was written");
    else if (p.header_cut)
        r.notes.push_back(protocol_name + " holds only its date and time header, cut short");
    else if (!p.has_header)
        r.notes.push_back(protocol_name +
                          " has no date and time header: it was created anew during the run (deleted "
                          "while the run went on); its lines are read all the same");
    if (screen_present && !screen_bytes.empty() && !s.has_header && !s.header_cut)
        r.notes.push_back(screen_name +
                          " has no date and time header: it was created anew during the run (deleted "
                          "while the run went on); its lines are read all the same");

    r.start_time = !p.start_time.empty() ? p.start_time : s.start_time;
    r.board = p.board;
    // emplace leaves an existing key alone, so the protocol log's value wins and the screen log
    // fills the gaps; the configuration below goes the same way.
    for (const auto& [k, val] : s.board) r.board.emplace(k, val);
    r.configuration = p.configuration;
    for (const auto& [k, val] : s.configuration) r.configuration.emplace(k, val);
    if (auto it = r.board.find("serial"); it != r.board.end()) r.dut_id = it->second;

    // The verdict, and how the run ended.
    if (p.verdict >= 0) {
        // The endings are tried in order: the protocol log's verdict, a fatal message in either
        // log, signs of a cut, and last an interruption. A failure line that counts 0 errors is
        // still recorded as errors, by way of verdict_pass.
        r.verdict = p.verdict_pass ? VerdictKind::success : VerdictKind::errors;
        r.error_count = p.verdict;
        r.end = EndKind::verdict;
    } else if (p.fatal || s.fatal) {
        r.end = EndKind::failure;
    } else if (p_nul > 0 || protocol_bytes.empty() || p.header_cut || p.last_line_unrecognised ||
               (screen_present && (s.verdict >= 0 || s.last_line_unrecognised))) {
        r.end = EndKind::cut;
        // The screen log's verdict proves the cut but is not taken over: the record's verdict is
        // set from the protocol log alone.
        if (screen_present && s.verdict >= 0)
            r.notes.push_back(protocol_name + " ends before the verdict that " + screen_name +
                              " holds: the protocol log was cut short");
    } else {
        // Left over when the logs break off at a recognised line with neither a verdict nor a
        // fatal message.
        r.end = EndKind::interrupted;
    }
    for (LogView* v : {&p, &s})
        for (const std::string& n : v->notes) r.notes.push_back(n);

    // The furthest phase that either log shows, or -1 when neither shows one.
    const int last = std::max(p.last_phase, s.last_phase);
    const bool ended = r.end == EndKind::verdict;
    // count() comes first so that operator[] does not add an empty sdram_size to the record.
    const bool no_sdram = r.configuration.count("sdram_size") && r.configuration["sdram_size"] == "none";
    const std::vector<std::string>& names = phase_names();
    bool errors_uncounted = false;
    for (int k = 0; k < ph_count; ++k) {
        Phase ph;
        // Relies on phase_names() holding a name for each phase, in the order of PhaseId.
        ph.name = names[k];
        // Takes the lists out of both views; from here on they are not to be read from p or s.
        ph.errors = merge_errors(std::move(p.errors[k]), std::move(s.errors[k]));
        ph.measurements = std::move(p.measures[k]);
        for (Measurement& m : s.measures[k]) {
            // A measurement in both logs keeps the protocol log's value; the screen log adds the
            // names not there yet.
            const bool have = std::any_of(ph.measurements.begin(), ph.measurements.end(),
                                          [&](const Measurement& x) { return x.name == m.name; });
            if (!have) ph.measurements.push_back(std::move(m));
        }
        const bool started = p.started[k] || s.started[k];
        const bool skipped = p.skipped[k] || s.skipped[k];
        // With a verdict this holds for all phases. Without one and with last = 3, it holds for
        // phases 0 to 2, while phase 3 is where the run stopped.
        const bool passed_by = ended || k < last;  // the run went on past it
        // The order of these tests decides the outcome. Errors come first, so a phase that
        // reported one fails even if it was also skipped or broken off.
        if (!ph.errors.empty()) {
            ph.result = PhaseOutcome::fail;
        } else if (skipped && !started) {
            ph.result = PhaseOutcome::skip;
            ph.reason = "switched off by the selection file (the logs hold its notice)";
        } else if (started) {
            // A start without errors is a pass only if the run went on past it; the phase in which
            // the run stopped is aborted.
            ph.result = passed_by ? PhaseOutcome::pass : PhaseOutcome::aborted;
        } else if (!passed_by) {
            ph.result = PhaseOutcome::not_reached;
        } else if (k == ph_sdram && no_sdram) {
            ph.result = PhaseOutcome::skip;
            ph.reason = "no SDRAM fitted (the configuration check found none)";
        } else {
            // Keeps a phase that left no trace from passing for a good one: the run went by it,
            // yet nothing shows that it was tested.
            ph.result = PhaseOutcome::missing;
            ph.reason = ended ? "the run reached its verdict, but neither log holds a line of this phase or "
                                "says why it did not run"
                              : "the run went on past it, but neither log holds a line of it or says why it "
                                "did not run";
        }
        // Done before ph is moved into the record. The flag leads to one note, however many phases
        // are concerned.
        if (!ph.errors.empty() && r.verdict == VerdictKind::success) errors_uncounted = true;
        r.phases.push_back(std::move(ph));
    }
    if (errors_uncounted)
        r.notes.push_back(
            "the run ended with the success verdict although a phase reported errors: the utility does "
            "not count those; the record counts them (the run FAILs, its verdict stays \"success\")");
    // The protocol log's lines first, then the screen log's; each keeps its log and line number,
    // so equal lines are not merged.
    r.unrecognised = std::move(p.unrecognised);
    for (LogLine& l : s.unrecognised) r.unrecognised.push_back(std::move(l));
    settle(r);
    return r;
}

namespace {

// protocN.log -> N, protocol.log -> 0 (no number), else -1.
int protocol_log_number(const std::string& name) {
    if (name == "protocol.log") return 0;
    // Eleven characters are "protoc", one digit and ".log". The length is tested first, which
    // makes name[6] and substr(7) valid. "protoc3.log" gives 3; "protoc9.log" and "protoc12.log"
    // give -1.
    if (name.size() == 11 && name.rfind("protoc", 0) == 0 && name.substr(7) == ".log" && name[6] >= '1' &&
        name[6] <= '8')
        return name[6] - '0';
    return -1;
}

// The same rules and numbers as for protocol logs, so an equal number marks the two logs of a
// pair.
int screen_log_number(const std::string& name) {
    if (name == "screen.log") return 0;
    if (name.size() == 11 && name.rfind("screen", 0) == 0 && name.substr(7) == ".log" && name[6] >= '1' &&
        name[6] <= '8')
        return name[6] - '0';
    return -1;
}

// The way back from the number: 0 gives "screen.log", 3 gives "screen3.log". A -1 has to be sorted
// out by the caller.
std::string screen_name_for(int number) {
    return number == 0 ? "screen.log" : "screen" + std::to_string(number) + ".log";
}

std::string protocol_name_for(int number) {
    return number == 0 ? "protocol.log" : "protoc" + std::to_string(number) + ".log";
}

}  // namespace

namespace {

// A file's bytes, a failure to read it as a ReadError; a log that is no
// regular file or too large is refused.
FileRead read_log_file(const fs::path& file, std::string& out, bool refuse_odd = true) {
    FileRead got;
    try {
        // A file that is missing or a directory comes back as a value, for the caller to decide
        // on; what read_file throws is turned into ReadError, so callers meet one kind of
        // exception.
        got = read_file(file, out);
    } catch (const std::exception& e) {
        throw ReadError(e.what());
    }
    // Refused whatever refuse_odd says, so an oversized screen log stops the reading too.
    if (got == FileRead::too_large)
        throw ReadError(
            utf8_of(file) + ": holds more than " + std::to_string(kMaxLogBytes >> 20) +
            " MiB, far more than any log of a run (a copy gone wrong, a link to a device?); it is "
            "not read: give the run's own logs");
    if (got == FileRead::not_regular && refuse_odd)
        throw ReadError(utf8_of(file) +
                        ": is no regular file (a FIFO, a device or a socket), so it is not read; a log is a "
                        "file: give the run's own logs");
    return got;
}

}  // namespace

// Takes a run's directory, its protocol log, its screen log or a file of another name, finds the
// protocol log from it, looks for the screen log beside that and hands the bytes to
// read_run_from_bytes.
RunRecord read_run(const fs::path& path) {
    // The logs' bytes: the buffers stay from run to run.
    thread_local std::string pbytes, sbytes;
    fs::path protocol = path;
    std::string name = utf8_of(path.filename());
    // A protocol log's path (what find_runs gives) is read at once, without
    // asking first what it is.
    const bool named_protocol = protocol_log_number(name) >= 0;
    FileRead got = named_protocol ? read_log_file(path, pbytes) : FileRead::missing;
    if (named_protocol && got == FileRead::missing)
        throw ReadError(utf8_of(path) +
                        ": no such file or directory; give a run's directory or its protocol log");
    // Also reached by a directory that happens to bear a protocol log's name: the first read
    // reported it as a directory, and it is searched like others.
    if (!named_protocol || got == FileRead::directory) {
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        if (fs::is_directory(st)) {
            std::string error;
            std::vector<fs::path> found;
            for (const FolderEntry& e : list_folder(path, error))
                if (e.is_file && protocol_log_number(utf8_of(fs::path(e.name))) >= 0)
                    found.push_back(path / e.name);
            if (!error.empty()) throw ReadError(utf8_of(path) + ": cannot list the directory: " + error);
            std::sort(found.begin(), found.end());
            if (found.empty())
                throw ReadError(
                    utf8_of(path) +
                    ": holds no protocol log (protoc1.log ... protoc8.log, protocol.log); give a run's "
                    "directory or its protocol log");
            // One call gives one record, so a directory with several protocol logs is refused
            // instead of picking one.
            if (found.size() > 1)
                throw ReadError(utf8_of(path) + ": holds the logs of " + std::to_string(found.size()) +
                                " boards; give each protocol log's path, or use --summary for all of them");
            protocol = found.front();
        } else if (!fs::exists(st)) {
            throw ReadError(utf8_of(path) +
                            ": no such file or directory; give a run's directory or its protocol log");
        }
        name = utf8_of(protocol.filename());
        // Given "screen3.log", the run is read from "protoc3.log" in the same folder. If that is
        // not there the reading fails, since a screen log is not read without its protocol log.
        if (const int sn = screen_log_number(name); sn >= 0) {  // the screen log given: its protocol log
            protocol = protocol.parent_path() / protocol_name_for(sn);
            name = protocol_name_for(sn);
        }
        got = read_log_file(protocol, pbytes);
        if (got == FileRead::missing)
            throw ReadError(utf8_of(protocol) + ": no such file; give a run's directory or its protocol log");
        if (got == FileRead::directory)
            throw ReadError(utf8_of(protocol) +
                            ": is a directory, not a log; give a log file or its run's directory");
    }
    // Taken from the name as settled above, which may differ from the path given. With -1 no
    // screen log can be worked out.
    const int number = protocol_log_number(name);
    fs::path screen;
    bool screen_read = false;
    FileRead screen_kind = FileRead::missing;
    if (number >= 0) {
        screen = protocol.parent_path() / screen_name_for(number);
        // The false lets an odd screen log through as a value: the record can do without it, so it
        // becomes a note below and not an error.
        screen_kind = read_log_file(screen, sbytes, false);
        screen_read = screen_kind == FileRead::read;
    }
    // The buffer outlives the call and may still hold an earlier run's screen log.
    if (!screen_read) sbytes.clear();
    RunRecord r =
        read_run_from_bytes(pbytes, sbytes, utf8_of(protocol), screen_read ? utf8_of(screen) : std::string());
    // Put at the front, ahead of the note that there is no screen log, which the empty name passed
    // above has also caused.
    if (screen_kind == FileRead::not_regular)
        r.notes.insert(r.notes.begin(), utf8_of(screen) +
                                            " is no regular file (a FIFO, a device or a socket): it is not "
                                            "read, the record is the protocol log's alone");
    name_board(r, name);
    if (number < 0)
        r.notes.push_back(
            name + " is not named as the utility names its logs: no screen log is looked for beside it");
    return r;
}

// A number of 0 or -1 leaves the record as it is. "protoc1.log" gives board 1 with the numbers 0
// and 1, "protoc3.log" gives board 3 with the number 3 alone.
void name_board(RunRecord& r, const std::string& protocol_name) {
    const int number = protocol_log_number(protocol_name);
    if (number > 0) r.board_number = number;
    if (number == 1)
        r.board_numbers = {0, 1};
    else if (number > 1)
        r.board_numbers = {number};
}

namespace {

// Goes down the folders depth first. Entries are sorted by name, files and folders together, so
// the order of visits does not hang on how the file system lists them.
void walk(const fs::path& dir, const std::function<void(const fs::path&)>& visit,
          const std::function<void(const fs::path&, const std::string&)>& unlisted) {
    std::string error;
    std::vector<FolderEntry> entries = list_folder(dir, error);
    // There is no return here: a folder that fails is reported, what was listed of it is still
    // visited, and the walk goes on with the others.
    if (!error.empty()) unlisted(dir, error);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& e : entries) {
        if (!e.is_file)
            walk(dir / e.name, visit, unlisted);
        else if (protocol_log_number(utf8_of(fs::path(e.name))) >= 0)
            visit(dir / e.name);
    }
}

}  // namespace

// A root that is no directory is visited whatever its name; the test for a protocol log's name
// applies to files found in folders. A root that does not exist leads to no call at all, and the
// error_code overloads keep these two tests from throwing.
void for_each_run_log(const fs::path& root, const std::function<void(const fs::path&)>& visit,
                      const std::function<void(const fs::path&, const std::string&)>& unlisted) {
    std::error_code ec;
    if (fs::is_directory(root, ec))
        walk(root, visit, unlisted);
    else if (fs::exists(root, ec))
        visit(root);
}

// Folders that cannot be listed are passed over in silence here; a caller that has to report them
// uses for_each_run_log. A root that does not exist gives an empty list.
std::vector<fs::path> find_runs(const fs::path& root) {
    std::vector<fs::path> out;
    for_each_run_log(
        root, [&](const fs::path& p) { out.push_back(p); }, [](const fs::path&, const std::string&) {});
    return out;
}

}  // namespace record
