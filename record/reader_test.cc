// The reader on small logs made from the utility's own message
// definitions, as the utility writes them (printf, "\n" as the line end
// or "\r\n" as Windows' text mode makes it).
#include "record/reader.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "messages/messages.h"
#include "record/catalogue.h"
#include "record/log_file.h"

namespace {

using namespace record;

std::string f(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

std::string header() {
    return f(msg::kLogDateFormat, 17, 12, 2026) + f(msg::kLogTimeFormat, 8, 5, 9);
}

std::string identification_protocol() {
    return std::string(msg::kIdentityDashes) + f(msg::kBoardTitleFormat, "KTR620PBX v.1.0") +
           f(msg::kSerialNumberFormat, 42) + f(msg::kHostPldVersionFormat, 1, 2, 3) + msg::kIdentityDashes +
           f(msg::kDspClockLogFormat, 300);
}

// The two logs of a short run: every selectable test switched off, the
// internal memory with one mismatch (screen log only) and the SDRAM test
// skipped, then the verdict.
struct ShortRun {
    std::string protocol, screen;
};

// The skip notices of the board's tests after the SDRAM test, in the
// order of their rows (kBoardTests).
std::string skip_notices_after_sdram() {
    std::string notices;
    for (size_t row = boardTestRow("sdram") + 1; row < kBoardTestCount; ++row)
        if (kBoardTests[row].skipNotice != nullptr) notices += kBoardTests[row].skipNotice;
    return notices;
}

ShortRun make_run(bool verdict = true, bool mismatch = true) {
    ShortRun r;
    const std::string skips =
        std::string(msg::kSkippedHost) + msg::kSkippedHostStream + msg::kSkippedInterrupts;
    const std::string config = std::string(msg::kConfigCheckTitle) + msg::kDpramFound +
                               f(msg::kDpramLayoutFormat, 0x200, 640, 2560) + msg::kSdramNotFound +
                               msg::kConfigCheckDashes;
    r.protocol = header() + identification_protocol() + config + skips + msg::kMemoryTestsTitle +
                 msg::kInternalMemoryTitle + msg::kMemoryTestDone + msg::kSdramTestSkipped +
                 skip_notices_after_sdram();
    r.screen = header() + identification_protocol() + f(msg::kBusDeviceFormat, 3, 14) +
               f(msg::kControllerAddressesFormat, 0xFEBFF000u, 0xE800u) +
               f(msg::kDeviceAddressesFormat, 0xFE800000u, 0xD400u) + f(msg::kIrqFormat, 10) + config +
               skips + msg::kMemoryTestsTitle + msg::kInternalMemoryTitle + msg::kRunningZeroPassTitle;
    if (mismatch)
        r.screen +=
            std::string(msg::kMemoryErrorTitle) + f(msg::kMemoryMismatchFormat, 0x100123u, 8u, 0x108u);
    r.screen += std::string(msg::kMemoryTestDone) + msg::kSdramTestSkipped + skip_notices_after_sdram();
    if (verdict) {
        const std::string v = mismatch ? f(msg::kVerdictFailedFormat, 1) : std::string(msg::kVerdictPassed);
        r.protocol += v;
        r.screen += v;
    }
    return r;
}

std::string crlf(const std::string& lf) {
    std::string out;
    for (const char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const Phase& phase_named(const RunRecord& r, const std::string& name) {
    for (const Phase& p : r.phases)
        if (p.name == name) return p;
    throw std::runtime_error("no phase " + name);
}

TEST(Reader, ShortRunWithAMemoryMismatchThatStandsInTheScreenLogOnly) {
    const ShortRun run = make_run();
    const RunRecord r = read_run_from_bytes(run.protocol, run.screen, "protoc1.log", "screen1.log");
    EXPECT_EQ(r.result, Outcome::fail);
    EXPECT_EQ(r.error_count, 1);
    EXPECT_EQ(r.dut_id, "00042");
    EXPECT_EQ(r.start_time, "2026-12-17T08:05:09");
    EXPECT_EQ(r.board.at("name"), "KTR620PBX");
    EXPECT_EQ(r.board.at("pld_version"), "1.2.3");
    EXPECT_EQ(r.board.at("controller_memory"), "0xFEBFF000");
    EXPECT_EQ(r.board.at("irq"), "10");
    EXPECT_EQ(r.configuration.at("dpram"), "640 words");
    EXPECT_EQ(r.configuration.at("sdram_size"), "none");
    ASSERT_EQ(r.phases.size(), static_cast<size_t>(ph_count));
    // Every phase after the memory's switched off, in the order of the run.
    std::vector<std::pair<std::string, PhaseOutcome>> expected = {
        {"identification", PhaseOutcome::pass}, {"configuration", PhaseOutcome::pass},
        {"host_exchange", PhaseOutcome::skip},  {"host_stream", PhaseOutcome::skip},
        {"interrupts", PhaseOutcome::skip},     {"internal_memory", PhaseOutcome::fail},
        {"sdram", PhaseOutcome::skip},          {"fft", PhaseOutcome::skip},
        {"ext_links", PhaseOutcome::skip},      {"pld", PhaseOutcome::skip}};
    for (size_t i = expected.size(); i < r.phases.size(); ++i)
        expected.push_back({std::string(phase_name(static_cast<PhaseId>(i))), PhaseOutcome::skip});
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.phases[i].name, expected[i].first);
        EXPECT_EQ(name_of(r.phases[i].result), std::string(name_of(expected[i].second))) << expected[i].first;
    }
    const Phase& mem = phase_named(r, "internal_memory");
    ASSERT_EQ(mem.errors.size(), 2u);
    EXPECT_EQ(mem.errors[1].text, "00100123: Записано 00000008 != прочитано 00000108");
    EXPECT_EQ(mem.errors[1].where.log, "screen");
    EXPECT_TRUE(r.unrecognised.empty()) << r.unrecognised.front().text;
    EXPECT_EQ(r.protocol.line_ends, "LF");
}

TEST(Reader, WindowsLineEndsGiveTheSameRecordApartFromTheSource) {
    const ShortRun run = make_run();
    const RunRecord lf = read_run_from_bytes(run.protocol, run.screen, "protoc1.log", "screen1.log");
    RunRecord w = read_run_from_bytes(crlf(run.protocol), crlf(run.screen), "protoc1.log", "screen1.log");
    EXPECT_EQ(w.protocol.line_ends, "CRLF");
    EXPECT_EQ(w.screen.line_ends, "CRLF");
    w.protocol = lf.protocol;
    w.screen = lf.screen;
    EXPECT_EQ(w.result, lf.result);
    ASSERT_EQ(w.phases.size(), lf.phases.size());
    for (size_t i = 0; i < w.phases.size(); ++i) {
        EXPECT_EQ(w.phases[i].result, lf.phases[i].result);
        ASSERT_EQ(w.phases[i].errors.size(), lf.phases[i].errors.size());
        for (size_t k = 0; k < w.phases[i].errors.size(); ++k)
            EXPECT_EQ(w.phases[i].errors[k].text, lf.phases[i].errors[k].text);
    }
    EXPECT_EQ(w.board, lf.board);
    EXPECT_TRUE(w.unrecognised.empty());
}

// A log cut at any byte: never a crash; without its verdict the run ended
// cut short: ABORTED, or FAIL where an error line was read (the screen
// log's mismatch), and nothing read is lost.
TEST(Reader, LogCutAtEveryByteIsAbortedWithWhatWasRead) {
    for (const bool mismatch : {true, false}) {
        const ShortRun run = make_run(true, mismatch);
        for (const bool windows : {false, true}) {
            const std::string protocol = windows ? crlf(run.protocol) : run.protocol;
            const std::string screen = windows ? crlf(run.screen) : run.screen;
            const size_t verdict_at = protocol.rfind(windows ? "\r\n" : "\n");
            for (size_t cut = 0; cut <= protocol.size(); ++cut) {
                const RunRecord r =
                    read_run_from_bytes(protocol.substr(0, cut), screen, "protoc1.log", "screen1.log");
                ASSERT_EQ(r.phases.size(), static_cast<size_t>(ph_count));
                // Up to the verdict's trailing blank, the verdict's line cut short is no verdict.
                if (cut < protocol.size()) {
                    EXPECT_EQ(r.result, mismatch ? Outcome::fail : Outcome::aborted) << "cut at " << cut;
                    EXPECT_EQ(r.verdict, VerdictKind::none);
                    EXPECT_EQ(r.end, EndKind::cut) << "cut at " << cut;
                } else {
                    EXPECT_EQ(r.result, mismatch ? Outcome::fail : Outcome::pass);
                }
                if (cut > verdict_at + 2) {
                    EXPECT_EQ(r.dut_id, "00042");
                }
            }
            for (size_t cut = 0; cut <= screen.size(); ++cut) {
                const RunRecord r =
                    read_run_from_bytes(protocol, screen.substr(0, cut), "protoc1.log", "screen1.log");
                EXPECT_EQ(r.result, mismatch ? Outcome::fail : Outcome::pass) << "cut at " << cut;
            }
        }
    }
}

TEST(Reader, ProtocolLogCutInsideAPhaseLeavesItAbortedAndTheRestNotReached) {
    const ShortRun run = make_run();
    const size_t at = run.protocol.find(msg::kSdramTestSkipped);
    const RunRecord r = read_run_from_bytes(run.protocol.substr(0, at), "", "protoc1.log", "");
    EXPECT_EQ(r.result, Outcome::aborted);
    EXPECT_FALSE(r.error_count.has_value());
    EXPECT_EQ(phase_named(r, "internal_memory").result, PhaseOutcome::aborted);
    EXPECT_EQ(phase_named(r, "sdram").result, PhaseOutcome::not_reached);
    EXPECT_EQ(phase_named(r, "pld").result, PhaseOutcome::not_reached);
    ASSERT_FALSE(r.notes.empty());
    EXPECT_NE(r.notes.front().find("no screen log"), std::string::npos);
}

TEST(Reader, ScreenLogCreatedAnewWithoutItsHeaderStillGivesItsLines) {
    const ShortRun run = make_run();
    // The screen log deleted during the internal memory test: the next
    // append creates it again, starting with that message.
    const std::string screen = run.screen.substr(run.screen.find(msg::kRunningZeroPassTitle));
    const RunRecord r = read_run_from_bytes(run.protocol, screen, "protoc1.log", "screen1.log");
    EXPECT_EQ(r.result, Outcome::fail);
    EXPECT_EQ(phase_named(r, "internal_memory").result, PhaseOutcome::fail);
    EXPECT_EQ(phase_named(r, "internal_memory").errors.size(), 2u);
    EXPECT_EQ(r.start_time, "2026-12-17T08:05:09");
    bool noted = false;
    for (const std::string& n : r.notes) noted |= n.find("no date and time header") != std::string::npos;
    EXPECT_TRUE(noted);
}

TEST(Reader, InputThatIsNoLogIsRefusedNamingIt) {
    for (const std::string& bytes : {std::string("PK\x03\x04 zip"), std::string("hello\nworld\n"),
                                     std::string("\n\xD0\xB0\xD0\xB1\n")}) {
        try {
            read_run_from_bytes(bytes, "", "protoc1.log", "");
            ADD_FAILURE() << "accepted: " << bytes;
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find("protoc1.log"), std::string::npos);
        }
    }
    const ShortRun run = make_run();
    EXPECT_THROW(read_run_from_bytes(run.protocol, "garbage\n", "protoc1.log", "screen1.log"), ReadError);
}

TEST(Reader, LinesNoDefinitionMatchesAreKept) {
    ShortRun run = make_run();
    run.protocol.insert(run.protocol.find(msg::kSkippedHost), "\nsomething typed by hand");
    const RunRecord r = read_run_from_bytes(run.protocol, run.screen, "protoc1.log", "screen1.log");
    ASSERT_EQ(r.unrecognised.size(), 1u);
    EXPECT_EQ(r.unrecognised[0].text, "something typed by hand");
    EXPECT_EQ(r.unrecognised[0].where.log, "protocol");
    EXPECT_EQ(r.result, Outcome::fail);
}

TEST(Reader, SelectionFileWarningCountsForTheTestAskedNext) {
    ShortRun run = make_run(true, false);
    const std::string warning = f(msg::kSelectionFileWarningFormat, "check1.cfg");
    for (std::string* log : {&run.protocol, &run.screen}) log->insert(log->find(msg::kSkippedFft), warning);
    const RunRecord r = read_run_from_bytes(run.protocol, run.screen, "protoc1.log", "screen1.log");
    EXPECT_EQ(phase_named(r, "fft").result, PhaseOutcome::fail);
    ASSERT_EQ(phase_named(r, "fft").errors.size(), 1u);  // once, though both logs hold it
    EXPECT_EQ(phase_named(r, "sdram").result, PhaseOutcome::skip);
}

// An error line the verdict does not count (the configuration check that
// could not run): the run FAILs, the utility's verdict stays "success".
TEST(Reader, ErrorLineTheVerdictDoesNotCountFailsTheRun) {
    ShortRun run = make_run(true, false);
    for (std::string* log : {&run.protocol, &run.screen})
        log->insert(log->find(msg::kSkippedHost), std::string(msg::kConfigCheckError));
    const RunRecord r = read_run_from_bytes(run.protocol, run.screen, "protoc1.log", "screen1.log");
    EXPECT_EQ(r.result, Outcome::fail);
    EXPECT_EQ(r.verdict, VerdictKind::success);
    EXPECT_EQ(r.end, EndKind::verdict);
    EXPECT_EQ(r.error_count, 0);
    EXPECT_EQ(r.failing_phase, "configuration");
    EXPECT_EQ(r.first_failure, "###ОШИБКА: Не могу проверить конфигурацию.");
}

// A phase with no line in a run that has its verdict: SKIP only where the
// logs say why, else MISSING, and the run no PASS.
TEST(Reader, PhaseWithoutALineIsSkippedOnlyWhereTheLogsSayWhy) {
    ShortRun run = make_run(true, false);
    // No SDRAM found: its test has no line, and needs none.
    for (std::string* log : {&run.protocol, &run.screen})
        log->erase(log->find(msg::kSdramTestSkipped), std::strlen(msg::kSdramTestSkipped));
    RunRecord r = read_run_from_bytes(run.protocol, run.screen, "protoc1.log", "screen1.log");
    EXPECT_EQ(r.result, Outcome::pass);
    EXPECT_EQ(phase_named(r, "sdram").result, PhaseOutcome::skip);
    EXPECT_NE(phase_named(r, "sdram").reason.find("no SDRAM"), std::string::npos);
    // The FFT's notice gone from both logs: nothing says why it did not run.
    for (std::string* log : {&run.protocol, &run.screen})
        log->erase(log->find(msg::kSkippedFft), std::strlen(msg::kSkippedFft));
    r = read_run_from_bytes(run.protocol, run.screen, "protoc1.log", "screen1.log");
    EXPECT_EQ(r.result, Outcome::fail);
    EXPECT_EQ(phase_named(r, "fft").result, PhaseOutcome::missing);
    EXPECT_EQ(r.failing_phase, "fft");
    EXPECT_EQ(r.first_failure.rfind("no line of it in either log", 0), 0u) << r.first_failure;
}

// A fatal end: FAIL, the later phases not reached; a whole message last
// without a verdict: interrupted; a message cut short: cut.
TEST(Reader, HowTheRunEnded) {
    const ShortRun run = make_run(true, false);
    const std::string fatal = f("%s", msg::kPcdspintLoadError);
    std::string protocol = run.protocol.substr(0, run.protocol.find(msg::kSkippedInterrupts));
    protocol += std::string(msg::kPcToDspInterruptsTitle) + fatal;
    RunRecord r = read_run_from_bytes(protocol, "", "protoc1.log", "");
    EXPECT_EQ(r.result, Outcome::fail);
    EXPECT_EQ(r.verdict, VerdictKind::none);
    EXPECT_EQ(r.end, EndKind::failure);
    EXPECT_EQ(r.failing_phase, "interrupts");
    EXPECT_EQ(phase_named(r, "internal_memory").result, PhaseOutcome::not_reached);

    const std::string whole = run.protocol.substr(0, run.protocol.find(msg::kSkippedFft));
    r = read_run_from_bytes(whole, "", "protoc1.log", "");
    EXPECT_EQ(r.result, Outcome::aborted);
    EXPECT_EQ(r.end, EndKind::interrupted);
    EXPECT_TRUE(r.failing_phase.empty());

    r = read_run_from_bytes(whole + std::string(msg::kSkippedFft).substr(0, 6), "", "protoc1.log", "");
    EXPECT_EQ(r.result, Outcome::aborted);
    EXPECT_EQ(r.end, EndKind::cut);
}

// Two runs' logs: mixed in a pair, or joined in one log: refused, naming
// the files and what differs.
TEST(Reader, LogsOfTwoRunsAreRefused) {
    const ShortRun run = make_run(true, false);
    const ShortRun failed = make_run(true, true);
    auto refused = [](const std::string& p, const std::string& s, const std::string& expected) {
        try {
            read_run_from_bytes(p, s, "run/protoc1.log", s.empty() ? "" : "run/screen1.log");
            ADD_FAILURE() << "accepted: " << expected;
        } catch (const ReadError& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    };
    std::string other_serial = failed.screen;
    other_serial.replace(other_serial.find(f(msg::kSerialNumberFormat, 42)),
                         f(msg::kSerialNumberFormat, 42).size(), f(msg::kSerialNumberFormat, 43));
    refused(run.protocol, other_serial,
            "run/protoc1.log and run/screen1.log are not the logs of one run: their serial numbers differ "
            "(00042 in run/protoc1.log, 00043 in run/screen1.log)");
    std::string earlier = failed.screen;
    earlier.replace(0, header().size(),
                    f(msg::kLogDateFormat, 16, 12, 2026) + f(msg::kLogTimeFormat, 8, 5, 9));
    refused(run.protocol, earlier,
            "their headers' date and time differ (2026-12-17T08:05:09 in run/protoc1.log, "
            "2026-12-16T08:05:09 in run/screen1.log)");
    refused(run.protocol + failed.protocol, "",
            "run/protoc1.log holds two runs: a second date and time header");
    std::string two_verdicts = run.protocol + f(msg::kVerdictFailedFormat, 512);
    refused(two_verdicts, "", "run/protoc1.log holds two runs: line");
    // Joined, the error verdict never hides behind the success one.
    refused(failed.protocol + run.protocol, "", "holds two runs");
}

// Damaged bytes: a screen log of NUL bytes leaves the protocol log's
// record; a log that ends in NUL bytes is read up to them, cut short; a
// protocol log of NUL bytes and logs converted to UTF-8 are refused saying so.
TEST(Reader, DamagedLogsAreReadAsFarAsTheyCanBe) {
    const ShortRun run = make_run();
    RunRecord r = read_run_from_bytes(run.protocol, std::string(4096, '\0'), "protoc1.log", "screen1.log");
    EXPECT_EQ(r.result, Outcome::fail);
    EXPECT_FALSE(r.screen.present);
    ASSERT_FALSE(r.notes.empty());
    EXPECT_NE(r.notes.front().find("screen1.log holds nothing but 4096 NUL bytes"), std::string::npos);

    const std::string cut = run.protocol.substr(0, run.protocol.find(msg::kSkippedFft));
    r = read_run_from_bytes(cut + std::string(512, '\0'), "", "protoc1.log", "");
    EXPECT_EQ(r.end, EndKind::cut);
    EXPECT_TRUE(r.unrecognised.empty());
    EXPECT_THROW(read_run_from_bytes(std::string(100, '\0'), run.screen, "protoc1.log", "screen1.log"),
                 ReadError);

    // The header and the identification as iconv makes them of Windows-1251.
    const std::string utf8 = "\n         \xD0\x94\xD0\xB0\xD1\x82\xD0\xB0: 17.12.2026\n";
    try {
        read_run_from_bytes(utf8, "", "protoc1.log", "");
        ADD_FAILURE() << "accepted";
    } catch (const ReadError& e) {
        EXPECT_NE(
            std::string(e.what()).find(
                "protoc1.log: is not read as a log of ktr620test: it looks like UTF-8 text (its line \"         Дата: 17.12.2026\")"),
            std::string::npos)
            << e.what();
    }
}

// Lines that hold several messages, and numbers as printf writes them on
// either platform.
TEST(Catalogue, LinesOfSeveralMessagesAndTheirFields) {
    struct Row {
        std::string line;
        std::vector<std::string> fields;
    };
    const std::vector<Row> rows = {
        {f(msg::kHostPortWriteHeading).substr(1) + f(msg::kRateFormat, 123.5), {"123.500000"}},
        {f(msg::kGetMsgHeading).substr(1) + "  inf MB/c", {"inf"}},
        {f(msg::kGetMsgHeading).substr(1) + "  1.#INF00 MB/c", {"1.#INF00"}},
        {f(msg::kGetMsgHeading).substr(1) + "  -nan MB/c", {"-nan"}},
        {std::string(msg::kRunningZeroPassTitle) + msg::kRunningOnePassTitle +
             f(msg::kFillPassTitleFormat, 0xAAAAAAAAu) + msg::kMemoryTestDone,
         {"AAAAAAAA"}},
        {f(msg::kPairLinks12Line).substr(1) + msg::kLinkPairPassed, {}},
        {f(msg::kSdramSizeFormat, 4096, 2048, 16384).substr(1), {"4096", "2048", "16384"}},
        {f(msg::kLogTimeFormat, 8, 5, 9).substr(1), {"8", "05", "09"}},
        {f(msg::kVerdictFailedFormat, 512).substr(1), {"512"}},
    };
    for (const Row& r : rows) {
        // Twice, the second time from another copy of the line (a line met
        // before): the fields are views into the line given each time.
        for (const std::string& line : {r.line, r.line}) {
            std::vector<PieceMatch> pieces;
            ASSERT_TRUE(match_line(line, pieces)) << to_utf8(line);
            std::vector<std::string> fields;
            for (const PieceMatch& p : pieces)
                for (std::string_view v : p.fields) {
                    EXPECT_TRUE(v.data() >= line.data() && v.data() + v.size() <= line.data() + line.size());
                    fields.emplace_back(v);
                }
            EXPECT_EQ(fields, r.fields) << to_utf8(line);
        }
    }
    std::vector<PieceMatch> pieces;
    EXPECT_FALSE(match_line(f(msg::kVerdictFailedFormat, 3).substr(1, 20), pieces));
    EXPECT_FALSE(match_line("### not a message of the utility", pieces));
}

TEST(LogFile, LineEndsAndTheLastLineWithoutOne) {
    struct Row {
        std::string bytes;
        size_t lines;
        std::string ends;
        bool unterminated;
    };
    const std::vector<Row> rows = {
        {"", 0, "none", false},
        {"a", 1, "none", true},
        {"\na\nb", 3, "LF", true},
        {"\r\na\r\nb", 3, "CRLF", true},
        {"\na\r\nb\n", 3, "mixed", false},
        {"\r\na\r", 2, "CRLF", true},
    };
    for (const Row& r : rows) {
        const SplitLines s = split(r.bytes);
        EXPECT_EQ(s.lines.size(), r.lines) << r.bytes;
        EXPECT_EQ(s.line_ends, r.ends) << r.bytes;
        EXPECT_EQ(s.last_unterminated, r.unterminated) << r.bytes;
        for (std::string_view l : s.lines) EXPECT_EQ(l.find('\n'), std::string_view::npos);
    }
    EXPECT_EQ(to_utf8("\xC0\xFF \xB8"), "Ая ё");
}

TEST(ReadRun, FindsTheScreenLogBesideTheProtocolLogAndNeverWritesThem) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("record_read_run_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "pc7" / "board3");
    fs::create_directories(dir / "unrelated");
    const ShortRun run = make_run();
    std::ofstream(dir / "pc7" / "board3" / "protoc3.log", std::ios::binary) << run.protocol;
    std::ofstream(dir / "pc7" / "board3" / "screen3.log", std::ios::binary) << run.screen;
    std::ofstream(dir / "unrelated" / "notes.txt") << "nothing\n";
    const auto before = fs::last_write_time(dir / "pc7" / "board3" / "protoc3.log");

    const RunRecord r = read_run(dir / "pc7" / "board3");
    EXPECT_EQ(r.board_number, 3);
    EXPECT_TRUE(r.screen.present);
    EXPECT_EQ(phase_named(r, "internal_memory").errors.size(), 2u);
    EXPECT_EQ(read_run(dir / "pc7" / "board3" / "screen3.log").result, Outcome::fail);
    EXPECT_EQ(fs::last_write_time(dir / "pc7" / "board3" / "protoc3.log"), before);

    EXPECT_EQ(find_runs(dir), std::vector<fs::path>{dir / "pc7" / "board3" / "protoc3.log"});
    EXPECT_THROW(read_run(dir / "unrelated"), ReadError);
    EXPECT_THROW(read_run(dir / "missing"), ReadError);
    fs::remove_all(dir);
}

// The runs of an archive come in the order of their paths, a folder's
// runs before those of a folder whose name goes on ("b/" before "b-c"),
// whatever order the file system lists them in; a linked folder is not
// followed, a linked log is read, and a folder named like a log is searched.
TEST(FindRuns, InTheOrderOfTheirPathsFolderByFolder) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("record_find_runs_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (const char* d : {"b-c", "b", "protoc4.log", "z"}) fs::create_directories(dir / d);
    for (const char* f : {"z/protoc1.log", "b-c/protoc2.log", "protoc3.log", "b/protoc8.log",
                          "b/protocol.log", "b/screen8.log", "protoc4.log/protoc5.log"})
        std::ofstream(dir / f) << "\n";
    fs::create_directory_symlink(dir / "b", dir / "a-link");
    fs::create_directories(dir / "y");
    fs::create_symlink(dir / "protoc3.log", dir / "y" / "protoc7.log");  // a link to a log: the log
    fs::create_symlink(dir / "nowhere.log", dir / "y" / "protoc6.log");  // a link to nothing: nothing
    const std::vector<fs::path> expected = {
        dir / "b" / "protoc8.log", dir / "b" / "protocol.log",          dir / "b-c" / "protoc2.log",
        dir / "protoc3.log",       dir / "protoc4.log" / "protoc5.log", dir / "y" / "protoc7.log",
        dir / "z" / "protoc1.log"};
    EXPECT_EQ(find_runs(dir), expected);
    EXPECT_EQ(find_runs(dir / "protoc3.log"), std::vector<fs::path>{dir / "protoc3.log"});
    EXPECT_TRUE(find_runs(dir / "missing").empty());
    fs::remove_all(dir);
}

}  // namespace
