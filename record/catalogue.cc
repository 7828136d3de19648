// The utility's messages as matchers of log lines.
#include "record/catalogue.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "messages/messages.h"

namespace record {

namespace {

using m = meaning;

// The titles and skip notices of the board's tests, from their table,
// after the messages of `list`.
std::vector<message> with_board_tests(std::vector<message> list) {
    for (size_t row = 0; row < kBoardTestCount; ++row) {
        const auto ph = static_cast<phase_id>(kFirstTestPhase + static_cast<int>(row));
        list.push_back({kBoardTests[row].title, m::phase_start, ph});
        if (kBoardTests[row].skipNotice != nullptr)
            list.push_back({kBoardTests[row].skipNotice, m::skip, ph});
    }
    return list;
}

// Each message of messages.h that can stand in a log, in the header's
// order, with what it means, and then the board's tests' titles and skip
// notices.  Console-only texts are here too: a log that holds one is still
// read.
const std::vector<message> kMessages = with_board_tests({
    // Anywhere in the run.
    {msg::kPressAnyKey},
    {msg::kLogIncompleteWarningFormat, m::log_warning},
    // Start-up.
    {msg::kLogsBusyErrorFormat, m::fatal, ph_identification, true},
    {msg::kLogDateFormat, m::date},
    {msg::kLogTimeFormat, m::time},
    {msg::kProtocolLogCreateError, m::fatal, ph_identification, true},
    {msg::kScreenLogCreateError, m::fatal, ph_identification, true},
    {msg::kDriverLibraryMissingFormat, m::plain, ph_identification, true},
    {msg::kDriverLibraryBitsWindowsFormat, m::plain, ph_identification, true},
    {msg::kDriverLibraryBitsFormat, m::plain, ph_identification, true},
    {msg::kDriverLibraryLoadErrorFormat, m::plain, ph_identification, true},
    {msg::kDriverFunctionMissingFormat, m::plain, ph_identification, true},
    {msg::kDriverConventionUnsetFormat, m::plain, ph_identification, true},
    {msg::kDriverSettingsErrorFormat, m::plain, ph_identification, true},
    {msg::kLibraryInitError, m::fatal, ph_identification, true},
    {msg::kOpeningBoard, m::plain, ph_identification},
    {msg::kBoardOpenError, m::fatal, ph_identification, true},
    {msg::kWrongBoardError, m::fatal, ph_identification, true},
    // Identification.
    {msg::kIdentityDashes},
    {msg::kBoardTitleFormat, m::board_title, ph_identification},
    {msg::kSerialNumberFormat, m::serial, ph_identification},
    {msg::kHostPldVersionFormat, m::pld_version, ph_identification},
    {msg::kBusDeviceFormat, m::bus_device, ph_identification},
    {msg::kControllerAddressesFormat, m::controller_addresses, ph_identification},
    {msg::kDeviceAddressesFormat, m::device_addresses, ph_identification},
    {msg::kIrqFormat, m::irq_line, ph_identification},
    {msg::kDspClockConsoleFormat, m::dsp_clock, ph_identification},
    {msg::kDspClockLogFormat, m::dsp_clock, ph_identification},
    // The test buffers, the configuration check.
    {msg::kTestBuffersError, m::fatal, ph_none, true},
    {msg::kConfigCheckTitle, m::phase_start, ph_configuration},
    {msg::kDpramFound, m::plain, ph_configuration},
    {msg::kDpramLayoutFormat, m::dpram_layout, ph_configuration},
    {msg::kCsdramLoadError, m::plain, ph_configuration, true},
    {msg::kSdramNotFound, m::sdram_absent, ph_configuration},
    {msg::kSdramFound, m::plain, ph_configuration},
    {msg::kSdramSizeFormat, m::sdram_size, ph_configuration},
    {msg::kSdramControlFormat, m::sdram_control, ph_configuration},
    {msg::kSdramSpeedFormat, m::sdram_speed, ph_configuration},
    {msg::kConfigCheckDashes},
    {msg::kConfigCheckError, m::plain, ph_configuration, true},
    // Test selection: the warning counts for the test whose key was asked.
    {msg::kSelectionFileWarningFormat, m::selection_warning, ph_none, true},
    // Host data exchange.
    {msg::kHostWordsTitle, m::plain, ph_host_exchange},
    {msg::kHostPortErrorTitle, m::fatal, ph_host_exchange, true},
    {msg::kHostWordMismatchFormat, m::plain, ph_host_exchange, true},
    {msg::kHostBlockTitle, m::plain, ph_host_exchange},
    {msg::kHostBlockMismatchFormat, m::plain, ph_host_exchange, true},
    {msg::kDpramExchangeTitle, m::plain, ph_host_exchange},
    {msg::kDpramErrorTitle, m::fatal, ph_host_exchange, true},
    {msg::kDpramMismatchFormat, m::plain, ph_host_exchange, true},
    // Exchange rates.
    {msg::kSpeedTestsTitle, m::plain, ph_host_exchange},
    {msg::kHostPortWriteHeading, m::rate_heading, ph_host_exchange, false, "host_port_write"},
    {msg::kRateFormat, m::rate, ph_host_exchange},
    {msg::kHostPortReadHeading, m::rate_heading, ph_host_exchange, false, "host_port_read"},
    {msg::kDpramWriteHeading, m::rate_heading, ph_host_exchange, false, "dpram_write"},
    {msg::kDpramReadHeading, m::rate_heading, ph_host_exchange, false, "dpram_read"},
    {msg::kBusFifoReadHeading, m::rate_heading, ph_host_exchange, false, "fifo_bus_read"},
    {msg::kRfifoLoadError, m::plain, ph_host_exchange, true},
    {msg::kBusFifoWriteHeading, m::rate_heading, ph_host_exchange, false, "fifo_bus_write"},
    {msg::kWfifoLoadError, m::plain, ph_host_exchange, true},
    {msg::kLinkFifoReadHeading, m::rate_heading, ph_host_exchange, false, "fifo_link_read"},
    {msg::kRfifolLoadError, m::plain, ph_host_exchange, true},
    {msg::kLinkFifoWriteHeading, m::rate_heading, ph_host_exchange, false, "fifo_link_write"},
    {msg::kWfifolLoadError, m::plain, ph_host_exchange, true},
    {msg::kDrvreadLoadError, m::fatal, ph_host_exchange, true},
    {msg::kPutMsgHeading, m::rate_heading, ph_host_exchange, false, "put_msg"},
    {msg::kDrvwriteLoadError, m::fatal, ph_host_exchange, true},
    {msg::kGetMsgHeading, m::rate_heading, ph_host_exchange, false, "get_msg"},
    {msg::kLastRateFormat, m::rate, ph_host_exchange},
    // Host stream.
    {msg::kStreamCaptureErrorFormat, m::plain, ph_host_stream, true},
    {msg::kStreamAllocErrorFormat, m::plain, ph_host_stream, true},
    {msg::kStreamProgramLoadError, m::plain, ph_host_stream, true},
    {msg::kStreamStartErrorFormat, m::plain, ph_host_stream, true},
    {msg::kStreamStateErrorFormat, m::plain, ph_host_stream, true},
    {msg::kStreamStateOutsideBufferFormat, m::plain, ph_host_stream, true},
    {msg::kStreamStateFormat, m::plain, ph_host_stream},
    {msg::kStreamRateFormat, m::stream_rate, ph_host_stream},
    // Interrupts.
    {msg::kPcdspintLoadError, m::fatal, ph_interrupts, true},
    {msg::kPcToDspInterruptsResult, m::signals, ph_interrupts, false, "pc_to_dsp_signals"},
    {msg::kInterruptsDashes},
    {msg::kDspToPcInterruptsTitle, m::plain, ph_interrupts},
    {msg::kDsppcintLoadError, m::fatal, ph_interrupts, true},
    {msg::kDspToPcInterruptsResultFormat, m::signals, ph_interrupts, false, "dsp_to_pc_signals"},
    // Memory.
    {msg::kInternalMemoryTitle, m::phase_start, ph_internal_memory},
    {msg::kRunningZeroPassTitle, m::plain, ph_internal_memory},
    {msg::kRunningOnePassTitle, m::plain, ph_internal_memory},
    {msg::kFillPassTitleFormat, m::plain, ph_internal_memory},
    {msg::kRandomPassTitle, m::plain, ph_internal_memory},
    {msg::kMemoryErrorTitle, m::plain, ph_none, true},
    {msg::kMemoryMismatchFormat, m::plain, ph_internal_memory, true},
    {msg::kMemoryContinuePrompt},
    {msg::kMemoryTestDone},
    // SDRAM.
    {msg::kTestProgramLoadError, m::plain, ph_none, true},
    {msg::kSdramSizeMismatchFormat, m::plain, ph_sdram, true},
    {msg::kSdramRunningZeroConsole, m::plain, ph_sdram},
    {msg::kSdramRunningZeroLog, m::plain, ph_sdram},
    {msg::kSdramRunningOneConsole, m::plain, ph_sdram},
    {msg::kSdramRunningOneLog, m::plain, ph_sdram},
    {msg::kSdramRandomConsole, m::plain, ph_sdram},
    {msg::kSdramRandomLog, m::plain, ph_sdram},
    {msg::kSdramMismatchFormat, m::plain, ph_sdram, true},
    {msg::kMemoryTestDoneLog},
    // FFT.
    {msg::kFftResultError, m::plain, ph_fft, true},
    {msg::kFftTooSlowTitle, m::plain, ph_fft, true},
    {msg::kFftCyclesOverFormat, m::fft_cycles_over, ph_fft, true},
    {msg::kFftDone250Format, m::fft_done, ph_fft},
    {msg::kFftDone300Format, m::fft_done, ph_fft},
    // External links.
    {msg::kCableLinks12Prompt, m::plain, ph_ext_links},
    {msg::kPairLinks12Line, m::plain, ph_ext_links},
    {msg::kCableLinks13Prompt, m::plain, ph_ext_links},
    {msg::kPairLinks13Line, m::plain, ph_ext_links},
    {msg::kCableLinks23Prompt, m::plain, ph_ext_links},
    {msg::kPairLinks23Line, m::plain, ph_ext_links},
    {msg::kCableKeyPrompt, m::plain, ph_ext_links},
    {msg::kChangeDirError, m::plain, ph_none, true},
    {msg::kLinkProgramLoadError, m::plain, ph_ext_links, true},
    {msg::kLinkNoAnswerError, m::plain, ph_ext_links, true},
    {msg::kLinkMismatchFormat, m::plain, ph_ext_links, true},
    {msg::kLinkPairPassed, m::plain, ph_ext_links},
    {msg::kExtLinksPassed, m::plain, ph_ext_links},
    {msg::kExtLinksFailedFormat, m::plain, ph_ext_links, true},
    // PLD interface.
    {msg::kPldtestLoadError, m::fatal, ph_pld, true},
    {msg::kPldMismatchFormat, m::plain, ph_pld, true},
    {msg::kPldPassed, m::plain, ph_pld},
    {msg::kPldFailedFormat, m::plain, ph_pld, true},
    // Verdict.
    {msg::kVerdictPassed, m::verdict_pass},
    {msg::kVerdictFailedFormat, m::verdict_fail},
});

enum class tok : uint8_t { literal, integer, hex, real, text };

struct token {
    tok kind;
    std::string_view literal;  // tok::literal
};

struct piece {
    int message;
    int index;           // which text between the format's line feeds
    bool at_line_start;  // a line feed stands before it
    bool at_line_end;    // a line feed stands after it
    std::vector<token> tokens;
    size_t literal_length = 0;
    size_t conversions = 0;
    // The first bytes of its text (up to eight, where it begins with a
    // literal) as a word, and the mask of those bytes: compared first, as
    // most pieces tried at a place differ there.
    uint64_t head = 0, head_mask = 0;
};

// Eight bytes of `s` from `pos` as a word (zeros past its end).
uint64_t word_at(std::string_view s, size_t pos) {
    uint64_t w = 0;
    std::memcpy(&w, s.data() + pos, std::min<size_t>(8, s.size() - pos));
    return w;
}

bool is_conversion_char(char c) {
    return std::strchr("diuxXfFeEgGsc", c) != nullptr;
}

// Splits a format into its pieces' tokens.
void compile(int message_index, const char* format, std::vector<piece>& out) {
    const std::string_view f(format);
    std::vector<std::string_view> texts;
    size_t start = 0;
    for (;;) {
        const size_t nl = f.find('\n', start);
        texts.push_back(f.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    for (size_t k = 0; k < texts.size(); ++k) {
        const std::string_view t = texts[k];
        if (t.empty()) continue;
        piece p{message_index, static_cast<int>(k), k > 0, k + 1 < texts.size(), {}, 0, 0};
        size_t lit = 0, i = 0;
        auto flush = [&](size_t end) {
            if (end > lit) {
                p.tokens.push_back({tok::literal, t.substr(lit, end - lit)});
                p.literal_length += end - lit;
            }
        };
        while (i < t.size()) {
            if (t[i] != '%') {
                ++i;
                continue;
            }
            if (i + 1 < t.size() && t[i + 1] == '%') {  // "%%": a literal '%'
                flush(i + 1);
                i += 2;
                lit = i;
                continue;
            }
            size_t j = i + 1;
            while (j < t.size() && !is_conversion_char(t[j])) ++j;
            if (j >= t.size()) break;  // no conversion: the rest is literal
            flush(i);
            const char c = t[j];
            tok kind = tok::text;
            if (c == 'd' || c == 'i' || c == 'u')
                kind = tok::integer;
            else if (c == 'x' || c == 'X')
                kind = tok::hex;
            else if (c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G')
                kind = tok::real;
            p.tokens.push_back({kind, {}});
            if (++p.conversions > field_list::kMaxFields)
                throw std::logic_error(
                    std::string("a message has more conversions between two line feeds than "
                                "record::field_list holds; raise kMaxFields: ") +
                    format);
            i = j + 1;
            lit = i;
        }
        flush(t.size());
        if (!p.tokens.empty() && p.tokens.front().kind == tok::literal) {
            const std::string_view first = p.tokens.front().literal;
            p.head = word_at(first, 0);
            const std::string ones(std::min<size_t>(8, first.size()), '\xFF');
            p.head_mask = word_at(ones, 0);
        }
        out.push_back(std::move(p));
    }
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool is_alnum(char c) {
    return is_hex(c) || (c >= 'G' && c <= 'Z') || (c >= 'g' && c <= 'z');
}

// The end of a number as printf writes it from `pos` (blanks of its width
// first), or npos.  `begin` is where its text (without the blanks) begins.
size_t scan_number(tok kind, std::string_view s, size_t pos, size_t& begin) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
    begin = pos;
    if (kind == tok::hex) {
        size_t e = pos;
        while (e < s.size() && is_hex(s[e])) ++e;
        return e > pos ? e : std::string_view::npos;
    }
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) ++pos;
    size_t e = pos;
    while (e < s.size() && is_digit(s[e])) ++e;
    if (kind == tok::integer) return e > pos ? e : std::string_view::npos;
    if (e == pos) {  // inf, nan as printf spells them
        for (const char* word : {"inf", "nan", "INF", "NAN"}) {
            if (s.substr(pos, 3) == word) {
                e = pos + 3;
                if (s.substr(e, 5) == "inity" || s.substr(e, 5) == "INITY") e += 5;
                while (e < s.size() && s[e] == '(') {  // nan(...)
                    const size_t close = s.find(')', e);
                    if (close == std::string_view::npos) break;
                    e = close + 1;
                }
                return e;
            }
        }
        return std::string_view::npos;
    }
    if (e < s.size() && s[e] == '.') {
        ++e;
        while (e < s.size() && is_digit(s[e])) ++e;
        // Older Windows runtimes: 1.#INF00, -1.#IND00, 1.#QNAN0.
        if (e < s.size() && s[e] == '#') {
            ++e;
            while (e < s.size() && is_alnum(s[e])) ++e;
        }
    }
    if (e + 1 < s.size() && (s[e] == 'e' || s[e] == 'E') &&
        (is_digit(s[e + 1]) ||
         ((s[e + 1] == '+' || s[e + 1] == '-') && e + 2 < s.size() && is_digit(s[e + 2])))) {
        e += 2;
        while (e < s.size() && is_digit(s[e])) ++e;
    }
    return e;
}

// Matches tokens[ti..] of a piece at `pos`; on success `end` is where the
// piece ends and `fields` holds its conversions' texts.
bool match_tokens(const piece& p, size_t ti, std::string_view s, size_t pos, field_list& fields,
                  size_t& end) {
    for (; ti < p.tokens.size(); ++ti) {
        const token& t = p.tokens[ti];
        switch (t.kind) {
            case tok::literal:
                if (s.size() - pos < t.literal.size() ||
                    std::memcmp(s.data() + pos, t.literal.data(), t.literal.size()) != 0)
                    return false;
                pos += t.literal.size();
                break;
            case tok::integer:
            case tok::hex:
            case tok::real: {
                size_t begin;
                const size_t e = scan_number(t.kind, s, pos, begin);
                if (e == std::string_view::npos) return false;
                fields.push_back(s.substr(begin, e - begin));
                pos = e;
                break;
            }
            case tok::text: {
                // The shortest text after which the rest matches: where a
                // literal follows, only the places it stands are tried.
                const size_t mark = fields.size();
                const bool literal_next = ti + 1 < p.tokens.size() && p.tokens[ti + 1].kind == tok::literal;
                for (size_t e = pos; e <= s.size(); ++e) {
                    if (literal_next) {
                        e = s.find(p.tokens[ti + 1].literal, e);
                        if (e == std::string_view::npos) break;
                    }
                    fields.resize(mark);
                    fields.push_back(s.substr(pos, e - pos));
                    if (match_tokens(p, ti + 1, s, e, fields, end)) return true;
                }
                fields.resize(mark);
                return false;
            }
        }
    }
    if (p.at_line_end && pos != s.size()) return false;
    end = pos;
    return true;
}

// A piece as the index offers it: its first bytes at hand, so that the
// pieces tried at a place are told apart without reaching into them.
struct candidate {
    uint64_t head, head_mask;
    bool at_line_start;
    int piece;
};

struct index {
    std::vector<piece> pieces;
    // Pieces that begin with a literal, by its first byte: those whose
    // literal has two bytes or more first, then those with a one-byte
    // literal, each longer literal text first (the more particular piece
    // wins); and those that begin with a conversion.
    std::array<std::vector<candidate>, 256> by_first;
    std::vector<candidate> open;

    index() {
        for (size_t i = 0; i < kMessages.size(); ++i)
            compile(static_cast<int>(i), kMessages[i].format, pieces);
        std::vector<int> order(pieces.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return pieces[a].literal_length > pieces[b].literal_length; });
        std::array<std::vector<candidate>, 256> one_byte;
        for (const int i : order) {
            const piece& p = pieces[i];
            const candidate c{p.head, p.head_mask, p.at_line_start, i};
            if (p.tokens.front().kind != tok::literal) {
                open.push_back(c);
                continue;
            }
            const std::string_view lit = p.tokens.front().literal;
            (lit.size() >= 2 ? by_first : one_byte)[static_cast<unsigned char>(lit[0])].push_back(c);
        }
        for (size_t b = 0; b < 256; ++b)
            by_first[b].insert(by_first[b].end(), one_byte[b].begin(), one_byte[b].end());
    }
};

const index& the_index() {
    static const index i;
    return i;
}

constexpr int kMaxPiecesInLine = 200;

struct line_matcher {
    const index& ix;
    std::string_view s;
    std::vector<char>& failed;  // positions from which no run of pieces reaches the end
    std::vector<piece_match>& out;
    field_list& scratch;  // a try's fields

    bool from(size_t pos, int depth) {
        if (pos == s.size()) return true;
        if (failed[pos] || depth > kMaxPiecesInLine) return false;
        const uint64_t here = word_at(s, pos);
        for (const std::vector<candidate>* list :
             {&ix.by_first[static_cast<unsigned char>(s[pos])], &ix.open}) {
            for (const candidate& c : *list) {
                if ((here & c.head_mask) != c.head || (c.at_line_start && pos != 0)) continue;
                const piece& p = ix.pieces[c.piece];
                size_t end = 0;
                scratch.clear();
                if (!match_tokens(p, 0, s, pos, scratch, end) || end == pos) continue;
                out.push_back(piece_match{p.message, p.index, pos, end, scratch});
                if (from(end, depth + 1)) return true;
                out.pop_back();
            }
        }
        failed[pos] = 1;
        return false;
    }
};

}  // namespace

const std::vector<message>& messages() {
    return kMessages;
}

bool match_line(std::string_view line, std::vector<piece_match>& out) {
    out.clear();
    if (line.empty()) return true;
    thread_local std::vector<char> failed;
    field_list scratch;
    failed.assign(line.size() + 1, 0);
    line_matcher lm{the_index(), line, failed, out, scratch};
    if (lm.from(0, 0)) return true;
    out.clear();
    return false;
}

long first_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && !is_digit(text[i])) ++i;
    if (i == text.size()) return -1;
    long v = 0;
    for (; i < text.size() && is_digit(text[i]) && v < 100000000; ++i) v = v * 10 + (text[i] - '0');
    return v;
}

}  // namespace record
