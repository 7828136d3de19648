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

using M = Meaning;

// The titles and skip notices of the board's tests, from their table,
// after the messages of `list`.
std::vector<Message> with_board_tests(std::vector<Message> list) {
    for (size_t row = 0; row < kBoardTestCount; ++row) {
        // A row's phase is kFirstTestPhase plus its row number, so the rows of kBoardTests must
        // stand in the order of the test phases in PhaseId: row 2 becomes kFirstTestPhase + 2.
        const auto ph = static_cast<PhaseId>(kFirstTestPhase + static_cast<int>(row));
        list.push_back({kBoardTests[row].title, M::phase_start, ph});
        // A test without a skip notice gets no entry for one: compile makes a string_view of each
        // format, which a null pointer does not allow.
        if (kBoardTests[row].skipNotice != nullptr)
            list.push_back({kBoardTests[row].skipNotice, M::skip, ph});
    }
    return list;
}

// Each message of messages.h that can stand in a log, in the header's
// order, with what it means, and then the board's tests' titles and skip
// notices.  Console-only texts are here too: a log that holds one is still
// read.
const std::vector<Message> kMessages = with_board_tests({
    // Anywhere in the run.
    {msg::kPressAnyKey},
    {msg::kLogIncompleteWarningFormat, M::log_warning},
    // Start-up.
    {msg::kLogsBusyErrorFormat, M::fatal, ph_identification, true},
    {msg::kLogDateFormat, M::date},
    {msg::kLogTimeFormat, M::time},
    {msg::kProtocolLogCreateError, M::fatal, ph_identification, true},
    {msg::kScreenLogCreateError, M::fatal, ph_identification, true},
    {msg::kDriverLibraryMissingFormat, M::plain, ph_identification, true},
    {msg::kDriverLibraryBitsWindowsFormat, M::plain, ph_identification, true},
    {msg::kDriverLibraryBitsFormat, M::plain, ph_identification, true},
    {msg::kDriverLibraryLoadErrorFormat, M::plain, ph_identification, true},
    {msg::kDriverFunctionMissingFormat, M::plain, ph_identification, true},
    {msg::kDriverConventionUnsetFormat, M::plain, ph_identification, true},
    {msg::kDriverSettingsErrorFormat, M::plain, ph_identification, true},
    {msg::kLibraryInitError, M::fatal, ph_identification, true},
    {msg::kOpeningBoard, M::plain, ph_identification},
    {msg::kBoardOpenError, M::fatal, ph_identification, true},
    {msg::kWrongBoardError, M::fatal, ph_identification, true},
    // Identification.
    {msg::kIdentityDashes},
    {msg::kBoardTitleFormat, M::board_title, ph_identification},
    {msg::kSerialNumberFormat, M::serial, ph_identification},
    {msg::kHostPldVersionFormat, M::pld_version, ph_identification},
    {msg::kBusDeviceFormat, M::bus_device, ph_identification},
    {msg::kControllerAddressesFormat, M::controller_addresses, ph_identification},
    {msg::kDeviceAddressesFormat, M::device_addresses, ph_identification},
    {msg::kIrqFormat, M::irq_line, ph_identification},
    {msg::kDspClockConsoleFormat, M::dsp_clock, ph_identification},
    {msg::kDspClockLogFormat, M::dsp_clock, ph_identification},
    // The test buffers, the configuration check.
    {msg::kTestBuffersError, M::fatal, ph_none, true},
    {msg::kConfigCheckTitle, M::phase_start, ph_configuration},
    {msg::kDpramFound, M::plain, ph_configuration},
    {msg::kDpramLayoutFormat, M::dpram_layout, ph_configuration},
    {msg::kCsdramLoadError, M::plain, ph_configuration, true},
    {msg::kSdramNotFound, M::sdram_absent, ph_configuration},
    {msg::kSdramFound, M::plain, ph_configuration},
    {msg::kSdramSizeFormat, M::sdram_size, ph_configuration},
    {msg::kSdramControlFormat, M::sdram_control, ph_configuration},
    {msg::kSdramSpeedFormat, M::sdram_speed, ph_configuration},
    {msg::kConfigCheckDashes},
    {msg::kConfigCheckError, M::plain, ph_configuration, true},
    // Test selection: the warning counts for the test whose key was asked.
    {msg::kSelectionFileWarningFormat, M::selection_warning, ph_none, true},
    // Host data exchange.
    {msg::kHostWordsTitle, M::plain, ph_host_exchange},
    {msg::kHostPortErrorTitle, M::fatal, ph_host_exchange, true},
    {msg::kHostWordMismatchFormat, M::plain, ph_host_exchange, true},
    {msg::kHostBlockTitle, M::plain, ph_host_exchange},
    {msg::kHostBlockMismatchFormat, M::plain, ph_host_exchange, true},
    {msg::kDpramExchangeTitle, M::plain, ph_host_exchange},
    {msg::kDpramErrorTitle, M::fatal, ph_host_exchange, true},
    {msg::kDpramMismatchFormat, M::plain, ph_host_exchange, true},
    // Exchange rates.
    {msg::kSpeedTestsTitle, M::plain, ph_host_exchange},
    {msg::kHostPortWriteHeading, M::rate_heading, ph_host_exchange, false, "host_port_write"},
    {msg::kRateFormat, M::rate, ph_host_exchange},
    {msg::kHostPortReadHeading, M::rate_heading, ph_host_exchange, false, "host_port_read"},
    {msg::kDpramWriteHeading, M::rate_heading, ph_host_exchange, false, "dpram_write"},
    {msg::kDpramReadHeading, M::rate_heading, ph_host_exchange, false, "dpram_read"},
    {msg::kBusFifoReadHeading, M::rate_heading, ph_host_exchange, false, "fifo_bus_read"},
    {msg::kRfifoLoadError, M::plain, ph_host_exchange, true},
    {msg::kBusFifoWriteHeading, M::rate_heading, ph_host_exchange, false, "fifo_bus_write"},
    {msg::kWfifoLoadError, M::plain, ph_host_exchange, true},
    {msg::kLinkFifoReadHeading, M::rate_heading, ph_host_exchange, false, "fifo_link_read"},
    {msg::kRfifolLoadError, M::plain, ph_host_exchange, true},
    {msg::kLinkFifoWriteHeading, M::rate_heading, ph_host_exchange, false, "fifo_link_write"},
    {msg::kWfifolLoadError, M::plain, ph_host_exchange, true},
    {msg::kDrvreadLoadError, M::fatal, ph_host_exchange, true},
    {msg::kPutMsgHeading, M::rate_heading, ph_host_exchange, false, "put_msg"},
    {msg::kDrvwriteLoadError, M::fatal, ph_host_exchange, true},
    {msg::kGetMsgHeading, M::rate_heading, ph_host_exchange, false, "get_msg"},
    {msg::kLastRateFormat, M::rate, ph_host_exchange},
    // Host stream.
    {msg::kStreamCaptureErrorFormat, M::plain, ph_host_stream, true},
    {msg::kStreamAllocErrorFormat, M::plain, ph_host_stream, true},
    {msg::kStreamProgramLoadError, M::plain, ph_host_stream, true},
    {msg::kStreamStartErrorFormat, M::plain, ph_host_stream, true},
    {msg::kStreamStateErrorFormat, M::plain, ph_host_stream, true},
    {msg::kStreamStateOutsideBufferFormat, M::plain, ph_host_stream, true},
    {msg::kStreamStateFormat, M::plain, ph_host_stream},
    {msg::kStreamRateFormat, M::measurement, ph_host_stream, false, "stream_rate"},
    // Interrupts.
    {msg::kPcdspintLoadError, M::fatal, ph_interrupts, true},
    {msg::kPcToDspInterruptsResult, M::signals, ph_interrupts, false, "pc_to_dsp_signals"},
    {msg::kInterruptsDashes},
    {msg::kDspToPcInterruptsTitle, M::plain, ph_interrupts},
    {msg::kDsppcintLoadError, M::fatal, ph_interrupts, true},
    {msg::kDspToPcInterruptsResultFormat, M::signals, ph_interrupts, false, "dsp_to_pc_signals"},
    // Memory.
    {msg::kInternalMemoryTitle, M::phase_start, ph_internal_memory},
    {msg::kRunningZeroPassTitle, M::plain, ph_internal_memory},
    {msg::kRunningOnePassTitle, M::plain, ph_internal_memory},
    {msg::kFillPassTitleFormat, M::plain, ph_internal_memory},
    {msg::kRandomPassTitle, M::plain, ph_internal_memory},
    {msg::kMemoryErrorTitle, M::plain, ph_none, true},
    {msg::kMemoryMismatchFormat, M::plain, ph_internal_memory, true},
    {msg::kMemoryContinuePrompt},
    {msg::kMemoryTestDone},
    // SDRAM.
    {msg::kTestProgramLoadError, M::plain, ph_none, true},
    {msg::kSdramSizeMismatchFormat, M::plain, ph_sdram, true},
    {msg::kSdramRunningZeroConsole, M::plain, ph_sdram},
    {msg::kSdramRunningZeroLog, M::plain, ph_sdram},
    {msg::kSdramRunningOneConsole, M::plain, ph_sdram},
    {msg::kSdramRunningOneLog, M::plain, ph_sdram},
    {msg::kSdramRandomConsole, M::plain, ph_sdram},
    {msg::kSdramRandomLog, M::plain, ph_sdram},
    {msg::kSdramMismatchFormat, M::plain, ph_sdram, true},
    {msg::kMemoryTestDoneLog},
    // FFT.
    {msg::kFftResultError, M::plain, ph_fft, true},
    {msg::kFftTooSlowTitle, M::plain, ph_fft, true},
    {msg::kFftCyclesOverFormat, M::fft_cycles_over, ph_fft, true},
    {msg::kFftDone250Format, M::fft_done, ph_fft},
    {msg::kFftDone300Format, M::fft_done, ph_fft},
    // External links.
    {msg::kCableLinks12Prompt, M::plain, ph_ext_links},
    {msg::kPairLinks12Line, M::plain, ph_ext_links},
    {msg::kCableLinks13Prompt, M::plain, ph_ext_links},
    {msg::kPairLinks13Line, M::plain, ph_ext_links},
    {msg::kCableLinks23Prompt, M::plain, ph_ext_links},
    {msg::kPairLinks23Line, M::plain, ph_ext_links},
    {msg::kCableKeyPrompt, M::plain, ph_ext_links},
    {msg::kChangeDirError, M::plain, ph_none, true},
    {msg::kLinkProgramLoadError, M::plain, ph_ext_links, true},
    {msg::kLinkNoAnswerError, M::plain, ph_ext_links, true},
    {msg::kLinkMismatchFormat, M::plain, ph_ext_links, true},
    {msg::kLinkPairPassed, M::plain, ph_ext_links},
    {msg::kExtLinksPassed, M::plain, ph_ext_links},
    {msg::kExtLinksFailedFormat, M::plain, ph_ext_links, true},
    // PLD interface.
    {msg::kPldtestLoadError, M::fatal, ph_pld, true},
    {msg::kPldMismatchFormat, M::plain, ph_pld, true},
    {msg::kPldPassed, M::plain, ph_pld},
    {msg::kPldFailedFormat, M::plain, ph_pld, true},
    // Verdict.
    {msg::kVerdictPassed, M::verdict_pass},
    {msg::kVerdictFailedFormat, M::verdict_fail},
});

// What a token accepts in a line. Both %s and %c become text, so a %c is not held to a single
// character.
enum class Tok : uint8_t { literal, integer, hex, real, text };

// One step of a piece: a fixed text or a conversion. For a conversion the view is empty; for a
// literal it points into the format's own characters, which must therefore live as long as the
// index.
struct Token {
    Tok kind;
    std::string_view literal;  // tok::literal
};

// The part of a message that can stand in one log line. The format "\nA %d\nB" splits into the
// texts "", "A %d" and "B", and gives two pieces: index 1 with a line feed on both sides, and
// index 2 with one before it only.
struct Piece {
    int message;
    int index;           // which text between the format's line feeds
    bool at_line_start;  // a line feed stands before it
    bool at_line_end;    // a line feed stands after it
    std::vector<Token> tokens;
    // The sum over all literals of the piece, not just the first; Index sorts by it.
    size_t literal_length = 0;
    size_t conversions = 0;
    // The first bytes of its text (up to eight, where it begins with a
    // literal) as a word, and the mask of those bytes: compared first, as
    // most pieces tried at a place differ there.
    uint64_t head = 0, head_mask = 0;
};

// Eight bytes of `s` from `pos` as a word (zeros past its end).
uint64_t word_at(std::string_view s, size_t pos) {
    // Starts as zero, so bytes past the end of the text stay zero. The word's byte order is the
    // machine's, which does no harm because heads, masks and line words are all built here.
    uint64_t w = 0;
    // `pos` must not lie beyond the end of `s`, or the unsigned subtraction wraps round and the
    // copy reads outside the text.
    std::memcpy(&w, s.data() + pos, std::min<size_t>(8, s.size() - pos));
    return w;
}

// The letters that end a conversion. A format that uses another letter needs it here and in the
// choice of kind in compile, or the scan runs on to the next listed letter. strchr also finds the
// terminating zero, but a format, being a C string, has none inside.
bool is_conversion_char(char c) {
    return std::strchr("diuxXfFeEgGsc", c) != nullptr;
}

// Splits a format into its pieces' tokens.
void compile(int message_index, const char* format, std::vector<Piece>& out) {
    // The tokens keep views into this text, so nothing is copied from the format.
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
        // The empty text beside a leading, trailing or doubled line feed makes no piece, but k
        // still counts it, so that index remains the text's place in the format. A text that is
        // not empty yields at least one token, which Index relies on when it takes tokens.front().
        if (t.empty()) continue;
        Piece p{message_index, static_cast<int>(k), k > 0, k + 1 < texts.size(), {}, 0, 0};
        // `lit` is where the literal not yet stored begins, `i` the place being scanned.
        size_t lit = 0, i = 0;
        // Stores the literal from `lit` up to `end`, if there is one. It leaves `lit` alone; the
        // caller moves it past whatever ended the literal.
        auto flush = [&](size_t end) {
            if (end > lit) {
                p.tokens.push_back({Tok::literal, t.substr(lit, end - lit)});
                p.literal_length += end - lit;
            }
        };
        while (i < t.size()) {
            if (t[i] != '%') {
                ++i;
                continue;
            }
            if (i + 1 < t.size() && t[i + 1] == '%') {  // "%%": a literal '%'
                // The first '%' goes in with the literal and the second is passed over: "50%% of"
                // gives the literals "50%" and " of". Two literals can thus stand side by side,
                // and the head covers only the first.
                flush(i + 1);
                i += 2;
                lit = i;
                continue;
            }
            // Passes over flags, width, precision and length modifiers, which do not affect
            // matching: in "%08lX" it stops at the X.
            size_t j = i + 1;
            while (j < t.size() && !is_conversion_char(t[j])) ++j;
            if (j >= t.size()) break;  // no conversion: the rest is literal
            flush(i);
            const char c = t[j];
            Tok kind = Tok::text;
            if (c == 'd' || c == 'i' || c == 'u')
                kind = Tok::integer;
            else if (c == 'x' || c == 'X')
                kind = Tok::hex;
            else if (c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G')
                kind = Tok::real;
            p.tokens.push_back({kind, {}});
            // Thrown while the index is being built, so it comes out of the first match_line. The
            // static in the_index then stays unbuilt, and the next call tries again.
            if (++p.conversions > FieldList::kMaxFields)
                throw std::logic_error(
                    std::string("a message has more conversions between two line feeds than "
                                "record::FieldList holds; raise kMaxFields: ") +
                    format);
            i = j + 1;
            lit = i;
        }
        // Stores what follows the last conversion, including a '%' that no conversion letter
        // follows.
        flush(t.size());
        if (!p.tokens.empty() && p.tokens.front().kind == Tok::literal) {
            const std::string_view first = p.tokens.front().literal;
            p.head = word_at(first, 0);
            // Ones over the literal's bytes, zeros after them: for "AB" the mask covers two bytes,
            // and the six that follow in the line are not compared. A piece that begins with a
            // conversion keeps a zero head and mask, which fit any place.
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
// Only for the letters and digits after '#' in the older runtimes' infinities and NaNs.
bool is_alnum(char c) {
    return is_hex(c) || (c >= 'G' && c <= 'Z') || (c >= 'g' && c <= 'z');
}

// The end of a number as printf writes it from `pos` (blanks of its width
// first), or npos.  `begin` is where its text (without the blanks) begins.
size_t scan_number(Tok kind, std::string_view s, size_t pos, size_t& begin) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
    // Set before the sign is passed, so the field's text keeps a '-' or '+' but not the blanks.
    begin = pos;
    // Neither a sign nor a "0x" is taken here; a prefix has to be a literal of the format. Like
    // the other numbers, this takes as many digits as it can and never gives one back, so a
    // literal that starts with a hex digit could not follow directly.
    if (kind == Tok::hex) {
        size_t e = pos;
        while (e < s.size() && is_hex(s[e])) ++e;
        return e > pos ? e : std::string_view::npos;
    }
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) ++pos;
    size_t e = pos;
    while (e < s.size() && is_digit(s[e])) ++e;
    // A sign with no digit after it is no number.
    if (kind == Tok::integer) return e > pos ? e : std::string_view::npos;
    if (e == pos) {  // inf, nan as printf spells them
        for (const char* word : {"inf", "nan", "INF", "NAN"}) {
            if (s.substr(pos, 3) == word) {
                e = pos + 3;
                // Together with the three letters already matched this makes "infinity" or
                // "INFINITY".
                if (s.substr(e, 5) == "inity" || s.substr(e, 5) == "INITY") e += 5;
                while (e < s.size() && s[e] == '(') {  // nan(...)
                    const size_t close = s.find(')', e);
                    // An unclosed bracket is left to the tokens that follow.
                    if (close == std::string_view::npos) break;
                    e = close + 1;
                }
                return e;
            }
        }
        return std::string_view::npos;
    }
    // The point is optional, and so are digits after it: "300", "300." and "300.5" all pass as
    // real.
    if (e < s.size() && s[e] == '.') {
        ++e;
        while (e < s.size() && is_digit(s[e])) ++e;
        // Older Windows runtimes: 1.#INF00, -1.#IND00, 1.#QNAN0.
        if (e < s.size() && s[e] == '#') {
            ++e;
            while (e < s.size() && is_alnum(s[e])) ++e;
        }
    }
    // An 'e' belongs to the number only if a digit, or a sign and a digit, follows. In "2.5 Mb" or
    // "2.5e" the number ends after "2.5".
    if (e + 1 < s.size() && (s[e] == 'e' || s[e] == 'E') &&
        (is_digit(s[e + 1]) ||
         ((s[e + 1] == '+' || s[e + 1] == '-') && e + 2 < s.size() && is_digit(s[e + 2])))) {
        // Passes the 'e' and the character after it, a sign or the first digit; the loop takes the
        // rest. In "1e+05" this lands on the 0, in "1e5" at the end.
        e += 2;
        while (e < s.size() && is_digit(s[e])) ++e;
    }
    return e;
}

// Matches tokens[ti..] of a piece at `pos`; on success `end` is where the
// piece ends and `fields` holds its conversions' texts.
bool match_tokens(const Piece& p, size_t ti, std::string_view s, size_t pos, FieldList& fields, size_t& end) {
    // Literals and numbers can match in one way only, so they advance in this loop; a text may end
    // at several places, so it tries the remaining tokens by recursion. After a failure `fields`
    // may hold leftovers, which the caller drops.
    for (; ti < p.tokens.size(); ++ti) {
        const Token& t = p.tokens[ti];
        switch (t.kind) {
            case Tok::literal:
                // The length is compared first, so that memcmp never reads past the line.
                if (s.size() - pos < t.literal.size() ||
                    std::memcmp(s.data() + pos, t.literal.data(), t.literal.size()) != 0)
                    return false;
                pos += t.literal.size();
                break;
            case Tok::integer:
            case Tok::hex:
            case Tok::real: {
                size_t begin;
                const size_t e = scan_number(t.kind, s, pos, begin);
                if (e == std::string_view::npos) return false;
                fields.push_back(s.substr(begin, e - begin));
                pos = e;
                break;
            }
            case Tok::text: {
                // The shortest text after which the rest matches: where a
                // literal follows, only the places it stands are tried.
                const size_t mark = fields.size();
                const bool literal_next = ti + 1 < p.tokens.size() && p.tokens[ti + 1].kind == Tok::literal;
                // Starts at `pos`, so a text may be empty, and includes s.size(), so it may run to
                // the end of the line.
                for (size_t e = pos; e <= s.size(); ++e) {
                    if (literal_next) {
                        // With "%s: %d" on "a: b: 7" the first stop is 1, where "b" is no number;
                        // the search goes on from 2, stops at 4, and the fields become "a: b" and
                        // "7".
                        e = s.find(p.tokens[ti + 1].literal, e);
                        if (e == std::string_view::npos) break;
                    }
                    // Drops the fields that the previous, failed try left behind.
                    fields.resize(mark);
                    fields.push_back(s.substr(pos, e - pos));
                    if (match_tokens(p, ti + 1, s, e, fields, end)) return true;
                }
                fields.resize(mark);
                return false;
            }
        }
    }
    // A line feed after the piece means it must use up the line. This also makes a text that
    // closes such a piece grow until it reaches the end.
    if (p.at_line_end && pos != s.size()) return false;
    end = pos;
    return true;
}

// A piece as the index offers it: its first bytes at hand, so that the
// pieces tried at a place are told apart without reaching into them.
struct Candidate {
    // Copies of the piece's own values, to be compared without loading the piece.
    uint64_t head, head_mask;
    bool at_line_start;
    int piece;
};

// All pieces of all messages, arranged by how a line may begin at a given place. It is built once
// and only read afterwards; the order within each list decides which message wins when several
// fit.
struct Index {
    std::vector<Piece> pieces;
    // Pieces that begin with a literal, by its first byte: those whose
    // literal has two bytes or more first, then those with a one-byte
    // literal, each longer literal text first (the more particular piece
    // wins); and those that begin with a conversion.
    std::array<std::vector<Candidate>, 256> by_first;
    // Tried at every place after the list for the byte there, since a conversion says nothing
    // about its first byte. Ordered by literal length too.
    std::vector<Candidate> open;

    Index() {
        for (size_t i = 0; i < kMessages.size(); ++i)
            compile(static_cast<int>(i), kMessages[i].format, pieces);
        // Sorts numbers instead of the pieces, so that Candidate::piece stays a valid position in
        // `pieces`.
        std::vector<int> order(pieces.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        // Stable, so pieces with equally long literals keep the order of kMessages: of two
        // identical texts the one listed first is tried first.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return pieces[a].literal_length > pieces[b].literal_length; });
        std::array<std::vector<Candidate>, 256> one_byte;
        for (const int i : order) {
            const Piece& p = pieces[i];
            const Candidate c{p.head, p.head_mask, p.at_line_start, i};
            if (p.tokens.front().kind != Tok::literal) {
                open.push_back(c);
                continue;
            }
            // As an index the first byte is taken as unsigned, since a character above 127 could
            // otherwise be negative.
            const std::string_view lit = p.tokens.front().literal;
            (lit.size() >= 2 ? by_first : one_byte)[static_cast<unsigned char>(lit[0])].push_back(c);
        }
        for (size_t b = 0; b < 256; ++b)
            by_first[b].insert(by_first[b].end(), one_byte[b].begin(), one_byte[b].end());
    }
};

// Built at the first call, when kMessages, which the constructor reads, has to be filled already.
// The language makes this first construction safe between threads.
const Index& the_index() {
    static const Index i;
    return i;
}

// Bounds the recursion of LineMatcher::from, which goes one level deeper per piece. Depth counts
// from 0 and only a depth above 200 is refused, so a line can hold up to 201 pieces.
constexpr int kMaxPiecesInLine = 200;

// Covers a line with pieces laid end to end, since several messages may be printed without a line
// feed between them. It searches depth first: it takes the first piece that fits, tries to cover
// the rest, and steps back to the next candidate if that fails.
struct LineMatcher {
    const Index& ix;
    std::string_view s;
    std::vector<char>& failed;  // positions from which no run of pieces reaches the end
    // The run of pieces chosen so far, used as a stack; after success it holds the whole line in
    // order.
    std::vector<PieceMatch>& out;
    // One list serves all levels of the recursion: its contents are copied into the PieceMatch
    // before the next level clears it, and nobody reads it after that.
    FieldList& scratch;  // a try's fields

    bool from(size_t pos, int depth) {
        // Comes first because s[pos] below needs a character to be there.
        if (pos == s.size()) return true;
        if (failed[pos] || depth > kMaxPiecesInLine) return false;
        const uint64_t here = word_at(s, pos);
        for (const std::vector<Candidate>* list :
             {&ix.by_first[static_cast<unsigned char>(s[pos])], &ix.open}) {
            for (const Candidate& c : *list) {
                // The cheap tests: the leading bytes, then the rule that a piece with a line feed
                // before it can only open the line.
                if ((here & c.head_mask) != c.head || (c.at_line_start && pos != 0)) continue;
                const Piece& p = ix.pieces[c.piece];
                size_t end = 0;
                scratch.clear();
                // An empty match, as a lone "%s" can give, is refused: it would call `from` again
                // at the same place without getting any further.
                if (!match_tokens(p, 0, s, pos, scratch, end) || end == pos) continue;
                out.push_back(PieceMatch{p.message, p.index, pos, end, scratch});
                if (from(end, depth + 1)) return true;
                out.pop_back();
            }
        }
        // Whether the rest can be covered depends on the place and not on the pieces that led
        // there, the depth limit aside. Marking it keeps a line with many possible splits from
        // being searched again and again.
        failed[pos] = 1;
        return false;
    }
};

}  // namespace

// PieceMatch's message number is a position in this list.
const std::vector<Message>& messages() {
    return kMessages;
}

// Succeeds only if pieces cover the line from its first byte to its last; otherwise `out` is left
// empty. An empty line counts as matched, with no pieces. The line is passed without its line
// feed, as formats are cut at theirs.
bool match_line(std::string_view line, std::vector<PieceMatch>& out) {
    out.clear();
    if (line.empty()) return true;
    // Keeps its storage from call to call, one per thread, so that reading a long log does not
    // allocate for each line.
    thread_local std::vector<char> failed;
    FieldList scratch;
    failed.assign(line.size() + 1, 0);
    LineMatcher lm{the_index(), line, failed, out, scratch};
    if (lm.from(0, 0)) return true;
    out.clear();
    return false;
}

// The first run of digits as a number, or -1 if there is none. A sign is not looked at: "-5" gives
// 5, so -1 cannot be mistaken for a value read.
long first_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && !is_digit(text[i])) ++i;
    if (i == text.size()) return -1;
    long v = 0;
    // Stops once v has nine digits, so the largest result is 999999999, which fits a 32-bit long.
    // "12345678901" gives 123456789; the remaining digits are dropped.
    for (; i < text.size() && is_digit(text[i]) && v < 100000000; ++i) v = v * 10 + (text[i] - '0');
    return v;
}

}  // namespace record
