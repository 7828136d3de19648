// Bad input: odd selection files, odd board numbers, a working directory or
// logs that cannot be written, missing or broken DSP program files, broken
// board descriptions.  Each case has one clear outcome, and nothing that was
// already written is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/e2e/board_texts.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/host_texts.h"
#include "tests/e2e/texts.h"
#include "tests/e2e/together.h"

using namespace texts;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Every selectable test skipped, the memory test run (SDRAM skipped).
const ChannelText kAllSkipped =
    kSkipHost + kSkipHstream + kSkipInterrupts + memorySound(kSdramSkipped) + skipNoticesFrom("FFTTIME");
// Only the FFT test runs.
const ChannelText kOnlyFft = kSkipHost + kSkipHstream + kSkipInterrupts + memorySound(kSdramSkipped) +
                             fftSound() + skipNoticesFrom("EXTLINKS");

// Makes a file or directory one that nobody may write to, root included:
// by its permissions for an ordinary user, by the immutable attribute for
// root.  Returns an empty string when done, else why it cannot be done.
std::string lockPath(const std::string& path) {
    if (geteuid() != 0) {
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        return "";
    }
    if (std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0) return "";
    return "running as root, where permissions do not stop writing, and chattr +i is not available";
}

void unlockPath(const std::string& path) {
    if (geteuid() == 0)
        std::system(("chattr -i '" + path + "' 2>/dev/null").c_str());
    else
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string megabyteCommentWith(const std::string& inside) {
    std::string line = ";" + std::string(1 << 20, '-');
    line.replace(119 * 4000 + 10, inside.size(), inside);
    return line;
}

// Selection files that are empty, binary, cut short, written on another
// system or editor, with huge lines, or not a file at all.
TEST(BadInput, SelectionFiles) {
    const std::string warning = selectionWarning("check1.cfg");
    const struct {
        const char* name;
        std::string path, content;  // content of the file at path
        ChannelText afterCheck;
    } cases[] = {
        // No section: every key is skipped with its notice, none warned about.
        {"empty", "check1.cfg", "", kAllSkipped + kSuccess},
        // Junk is no section; a section between junk lines counts, one
        // behind a NUL does not.
        {"binary", "check1.cfg",
         "\x00\xFF\xFE\x80\n\xC0\xC1[FFTTIME START]\nCHECK=1\n[FFTTIME END]\n\x7F\x00[PLD START]\nCHECK=1\n"
         "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s,
         kOnlyFft + kSuccess},
        {"no line feed after the last setting", "check1.cfg",
         "[FFTTIME START]\nCHECK=1\n[FFTTIME END]\n[PLD START]\nMODE=1\nCHECK=0", kOnlyFft + kSuccess},
        {"CR LF line ends", "check1.cfg",
         "[FFTTIME START]\r\nCHECK=1\r\n[FFTTIME END]\r\n[PLD START]\r\nMODE=1\r\nCHECK=0\r\n[PLD END]\r\n",
         kOnlyFft + kSuccess},
        // A byte-order mark is passed over: the header after it, and a
        // comment mark after it, are seen.
        {"UTF-8 byte-order mark", "check1.cfg", "\xEF\xBB\xBF[FFTTIME START]\nCHECK=1\n[FFTTIME END]\n",
         kOnlyFft + kSuccess},
        {"UTF-8 byte-order mark before a comment", "check1.cfg",
         "\xEF\xBB\xBF;[PLD START]\nCHECK=1\n[PLD END]\n[FFTTIME START]\nCHECK=1\n[FFTTIME END]\n",
         kOnlyFft + kSuccess},
        // A line counts by its first 119 characters: a setting further on
        // in a long comment does not count, and the next line is the next
        // line of the file.
        {"lines of a megabyte", "check1.cfg",
         "[FFTTIME START]\n" + megabyteCommentWith("CHECK=0") + "\nCHECK=1\n[FFTTIME END]\n[PLD START]" +
             std::string(1 << 20, ' ') + "\n    CHECK= 1\nCHECK=0\n",
         kOnlyFft + kSuccess},
        // A directory in place of the file reads as one that cannot be
        // opened: warned about, counted, every test skipped.
        {"a directory", "check1.cfg/.keep", "",
         warning + kSkipHost + warning + kSkipHstream + warning + kSkipInterrupts +
             memorySound(warning + kSdramSkipped) + skipNotices(rowsFrom("FFTTIME"), warning) +
             failedVerdict(4 + selectable(rowsFrom("FFTTIME")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        setup.board = kTestBoard;
        setup.files[c.path] = c.content;
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        expectChannels(run, healthyRun(c.afterCheck));
    }
}

// Board numbers beyond 32 bits are held at the 32-bit limit (never wrapped
// onto another board); text that is no number reads as atoi reads it.
TEST(BadInput, BoardNumbers) {
    const struct {
        std::vector<std::string> args;
        std::string selectionFile, screenLog, protocolLog, open;
    } cases[] = {
        {{"-B4294967297"}, "check1.cfg", "screen.log", "protocol.log", "KXL_open(2147483647, 0, 0)"},
        {{"-B-99999999999"}, "check1.cfg", "screen.log", "protocol.log", "KXL_open(-2147483648, 0, 0)"},
        {{"-B-2147483648"}, "check1.cfg", "screen.log", "protocol.log", "KXL_open(-2147483648, 0, 0)"},
        {{"-Babc"}, "check1.cfg", "screen1.log", "protoc1.log", "KXL_open(0, 0, 0)"},
        {{"-B0x7"}, "check1.cfg", "screen1.log", "protoc1.log", "KXL_open(0, 0, 0)"},
        {{"-B3abc"}, "check3.cfg", "screen3.log", "protoc3.log", "KXL_open(3, 0, 0)"},
        {{"-B 7"}, "check7.cfg", "screen7.log", "protoc7.log", "KXL_open(7, 0, 0)"},
        {{"-B+6"}, "check6.cfg", "screen6.log", "protoc6.log", "KXL_open(6, 0, 0)"},
        {{"", "-B4"}, "check4.cfg", "screen4.log", "protoc4.log", "KXL_open(4, 0, 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunSetup setup;
        setup.args = c.args;
        setup.board = kTestBoard;
        setup.files[c.selectionFile] = "";
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        expectChannels(run, healthyRun(kAllSkipped + kSuccess, {}, {}, {c.screenLog, c.protocolLog}));
        EXPECT_NE(run.trace.find(c.open), std::string::npos) << run.trace;
    }
}

// Logs that cannot be created: a working directory nobody may write to, or
// an earlier run's log made read-only.  The console says which log, waits
// for a key and the run is aborted; a read-only log keeps what it held.
TEST(BadInput, LogsCannotBeCreated) {
    const std::string protocolFailure = "\n### ОШИБКА: НЕ МОГУ ОТКРЫТЬ ФАЙЛ ПРОТОКОЛА ИСПЫТАНИЙ.";
    const std::string screenFailure = "\n### ОШИБКА: НЕ МОГУ ОТКРЫТЬ ФАЙЛ МОНИТОРИНГА ИСПЫТАНИЙ.";
    const std::string earlier = "\r\nthe record of an earlier run\r\n";
    const struct {
        const char* name;
        std::string locked;  // "" for the working directory
        std::string console;
        bool protocolLogCreated;
    } cases[] = {
        {"working directory read-only", "", protocolFailure, false},
        {"protocol log read-only", "protoc1.log", protocolFailure, false},
        {"screen log read-only", "screen1.log", screenFailure, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why, locked;
        RunSetup setup;
        setup.board = kTestBoard;
        setup.keys = "x";
        if (!c.locked.empty()) setup.files[c.locked] = earlier;
        setup.prepare = [&](const std::string& dir) {
            locked = c.locked.empty() ? dir : dir + "/" + c.locked;
            why = lockPath(locked);
        };
        const RunResult run = runUtility(setup);
        if (why.empty()) unlockPath(locked);
        if (!why.empty()) GTEST_SKIP() << why;
        EXPECT_EQ(run.exitCode, 255);
        Channels expected{c.console + kPromptBlanked, {}};
        if (c.protocolLogCreated) expected.logs["protoc1.log"] = "";
        expectChannels(run, expected);
        EXPECT_EQ(run.hasFile("protoc1.log"), c.protocolLogCreated || c.locked == "protoc1.log");
        EXPECT_EQ(run.hasFile("screen1.log"), c.locked == "screen1.log");
        if (!c.locked.empty()) {
            EXPECT_EQ(readBytes(fs::path(run.dir) / c.locked), earlier);
        }
        EXPECT_EQ(run.trace, "KXL_close(0) = -1\nKXL_cleanup() = -1\n");
    }
}

// A run of the test board without dsp_app/: every load fails, so its link
// test waits for the operator's keys but runs no timed steps.  Its channels
// with `after` following the configuration check.
const ChannelText kNotLoaded{"\n###ERROR CHANGE DIR" + kLinkLoadFailed, kLinkLoadFailed, ""};
const std::string kKeysWithoutPrograms =
    "1a2b3c";  // a cable key and a key after the directory error, per pair
Channels runWithoutPrograms(const ChannelText& after) {
    const std::string check = kConfigTitle + kDpramLines + kCsdramLoadFailed + kConfigFailed;
    return {kOpening + identityConsole({}) + check + after.console,
            {{"screen1.log", identityScreen({}) + check + after.screen},
             {"protoc1.log", identityProtocol({}) + check + after.protocol}}};
}

// What the system says of a file nobody may write to, as lockPath makes it.
std::string writeRefused() {
    if (windowsTarget()) return "Доступ запрещён";
    return geteuid() == 0 ? "Operation not permitted" : "Permission denied";
}

// Logs deleted or made read-only while the run waits at the first cable
// prompt: the run goes on; a deleted log is created again by its next
// message, without a header; a read-only log keeps what it had, and the
// console names the first message it misses and why; the other log and the
// console miss nothing.
TEST(BadInput, LogsChangedDuringTheRun) {
    const ChannelText upToLinks = kHostSkipNotices + memorySound("") + kSkipFft + kLinksTitle;
    const ChannelText afterPrompt = linkPair(0, kNotLoaded) + linkPair(1, kNotLoaded) +
                                    linkPair(2, kNotLoaded) + linksFailed(3) + skipNoticesFrom("PLD") +
                                    failedVerdict(3);
    const Channels whole = runWithoutPrograms(upToLinks + afterPrompt);
    const Channels untilPrompt = runWithoutPrograms(upToLinks);
    // The first message after the prompt that each log gets.
    const std::map<std::string, std::string> firstAfterPrompt = {{"screen1.log", "\nлинк 1 <---> линк 2: "},
                                                                 {"protoc1.log", linksFailed(3)}};
    enum Change { Delete, ReadOnly };
    const struct {
        const char* name;
        Change change;
        std::vector<std::string> logs;  // the logs changed
    } cases[] = {
        {"screen log deleted", Delete, {"screen1.log"}},
        {"protocol log deleted", Delete, {"protoc1.log"}},
        {"both logs deleted", Delete, {"screen1.log", "protoc1.log"}},
        {"screen log made read-only", ReadOnly, {"screen1.log"}},
        {"protocol log made read-only", ReadOnly, {"protoc1.log"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why, workDir;
        RunSetup setup;
        setup.board = kTestBoard;
        setup.withDspApp = false;
        setup.files["check1.cfg"] = selectionWith({"EXTLINKS"});
        setup.keys = kKeysWithoutPrograms;
        setup.keysAfter = kFirstCablePrompt;
        setup.beforeKeys = [&](const std::string& dir) {
            workDir = dir;
            for (const std::string& log : c.logs) {
                if (c.change == Delete)
                    fs::remove(fs::path(dir) / log);
                else if (why.empty())
                    why = lockPath((fs::path(dir) / log).string());
            }
        };
        const RunResult run = runUtility(setup);
        if (c.change == ReadOnly && why.empty())
            for (const std::string& log : c.logs) unlockPath((fs::path(workDir) / log).string());
        if (!why.empty()) GTEST_SKIP() << why;
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        Channels expected = whole;
        for (const std::string& log : c.logs) {
            expected.logs.erase(log);
            const bool screen = log == "screen1.log";
            if (c.change == ReadOnly) {
                expected.logs[log] = untilPrompt.logs.at(log);
                const std::string& missed = firstAfterPrompt.at(log);
                const size_t at = expected.console.find(missed, expected.console.find(kFirstCablePrompt));
                expected.console.insert(at + missed.size(), logMissed(log, writeRefused(), missed));
            } else {
                // Recreated by the next message: no header, compared whole.
                EXPECT_EQ(run.file(log), toCp1251(screen ? afterPrompt.screen : afterPrompt.protocol));
            }
        }
        expectChannels(run, expected);
    }
}

// A second run started in the directory of a run still going, with a board
// number whose logs are that run's (the same number, 0 beside 1, any two
// above 8): it says so and ends at once, before the library is called,
// both logs untouched; the run that came first goes on to its one verdict.
// Once that run has ended, its logs are free again.
TEST(BadInput, SecondRunOnTheSameLogs) {
    const ChannelText upToLinks = kHostSkipNotices + memorySound("") + kSkipFft + kLinksTitle;
    const ChannelText afterPrompt = linkPair(0, kNotLoaded) + linkPair(1, kNotLoaded) +
                                    linkPair(2, kNotLoaded) + linksFailed(3) + skipNoticesFrom("PLD") +
                                    failedVerdict(3);
    const struct {
        std::string first, second, selectionFile;
        LogNames logs;
    } cases[] = {
        {"-B1", "-B1", "check1.cfg", {}},
        {"-B1", "-B0", "check1.cfg", {}},
        {"-B3", "-b3", "check3.cfg", {"screen3.log", "protoc3.log"}},
        {"-B9", "-B-1", "check1.cfg", {"screen.log", "protocol.log"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " then " + c.second);
        std::map<std::string, std::string> before, after;
        RunResult second;
        RunSetup setup;
        setup.args = {c.first};
        setup.board = kTestBoard;
        setup.withDspApp = false;
        setup.files[c.selectionFile] = selectionWith({"EXTLINKS"});
        setup.keys = kKeysWithoutPrograms;
        setup.keysAfter = kFirstCablePrompt;
        setup.beforeKeys = [&](const std::string& dir) {
            for (const auto& entry : fs::directory_iterator(dir))
                before[entry.path().filename()] = readBytes(entry);
            RunSetup again;
            again.args = {c.second};
            again.board = kTestBoard;
            again.workDir = dir;
            again.withDspApp = false;
            second = runUtility(again);
            for (const auto& entry : fs::directory_iterator(dir))
                after[entry.path().filename()] = readBytes(entry);
        };
        const RunResult first = runUtility(setup);

        EXPECT_EQ(second.exitCode, 255) << second.errors;
        expectChannels(second, {"\n### ОШИБКА: Файлы '" + c.logs.protocol + "' и '" + c.logs.screen +
                                    "' заняты другим запуском теста этой платы.",
                                {}});
        EXPECT_EQ(second.trace, "") << "the second run called the driver library";
        EXPECT_EQ(after, before) << "the second run changed the working directory";

        EXPECT_EQ(first.exitCode, 0) << first.errors;
        Channels whole = runWithoutPrograms(upToLinks + afterPrompt);
        whole.logs = {{c.logs.screen, whole.logs.at("screen1.log")},
                      {c.logs.protocol, whole.logs.at("protoc1.log")}};
        expectChannels(first, whole);

        if (&c == &cases[0]) {
            RunSetup later = setup;
            later.beforeKeys = nullptr;
            later.files.clear();
            later.workDir = first.dir;
            const RunResult third = runUtility(later);
            EXPECT_EQ(third.exitCode, 0) << third.errors;
            expectChannels(third, whole);
        }
    }
}

// The FFT test's program refused by the library for `reason` (in its
// message on standard error): the test's message, and the run goes on.
void expectFftProgramRefused(RunSetup setup, const std::string& reason) {
    setup.board = kTestBoard;
    setup.files["check1.cfg"] = selectionWith({"FFTTIME"});
    const RunResult run = runUtility(setup);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    expectChannels(run, healthyRun(kHostSkipNotices + memorySound(kSdramSkipped) + kFftTitle +
                                   kFftLoadFailed + skipNoticesFrom("EXTLINKS") + kSuccess));
    EXPECT_NE(run.errors.find("kxlsim: KXL_load: " + reason), std::string::npos) << run.errors;
}

// DSP program files that are empty, junk or directories: the load fails,
// the caller's message is shown and the run goes on as the loading test
// decides; the simulated library says what was wrong with the file.
TEST(BadInput, DspProgramFiles) {
    const struct {
        const char* name;
        std::string path, content;  // in place of dsp_app/cfft1k.ldr
        std::string reason;
    } cases[] = {
        {"empty", "dsp_app/cfft1k.ldr", "", "'cfft1k.ldr' is empty or unreadable"},
        {"junk", "dsp_app/cfft1k.ldr",
         "\x7F"
         "ELF\x02\x01\x01\x00\x00\xFF\n"s,
         "'cfft1k.ldr' is not a simulated-board program file"},
        {"a directory", "dsp_app/cfft1k.ldr/.keep", "", "'cfft1k.ldr' is a directory, not a program file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        setup.removePrograms = {"cfft1k.ldr"};
        setup.files[c.path] = c.content;
        expectFftProgramRefused(setup, c.reason);
    }
}

TEST(BadInput, UnreadableDspProgramFile) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root, which reads a file whatever its permissions";
    RunSetup setup;
    setup.prepare = [](const std::string& dir) {
        fs::permissions(fs::path(dir) / "dsp_app" / "cfft1k.ldr", fs::perms::none);
    };
    expectFftProgramRefused(setup, "cannot open 'cfft1k.ldr': Permission denied");
}

// Without the folder dsp_app/ (missing, or a file of that name) every load
// fails: the configuration check reports it and the run goes on without
// SDRAM; the link test reports the failed change of directory on the
// console and waits for a key before each load.
TEST(BadInput, NoProgramFolder) {
    const ChannelText after = kHostSkipNotices + memorySound("") + kFftTitle + kFftLoadFailed + kLinksTitle +
                              linkPair(0, kNotLoaded) + linkPair(1, kNotLoaded) + linkPair(2, kNotLoaded) +
                              linksFailed(3) + skipNoticesFrom("PLD") + failedVerdict(3);
    for (const bool fileInItsPlace : {false, true}) {
        SCOPED_TRACE(fileInItsPlace ? "a file in its place" : "missing");
        RunSetup setup;
        setup.board = kTestBoard;
        setup.withDspApp = false;
        if (fileInItsPlace) setup.files["dsp_app"] = "kxlsim-program cfft1k\n";
        setup.files["check1.cfg"] = selectionWith({"FFTTIME", "EXTLINKS"});
        setup.keys = kKeysWithoutPrograms;
        setup.keysAfter = kFirstCablePrompt;
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        expectChannels(run, runWithoutPrograms(after));
    }
}

// A board description the simulator cannot use: its one line on standard
// error names the file, the line and the problem; the utility cannot
// initialise the board.
TEST(BadInput, BoardDescriptions) {
    const struct {
        const char* name;
        std::string board, whereAndWhat;
    } cases[] = {
        {"not TOML", "[info]\nserial = 42\n\n[sdram\nwords = 0\n", "board.toml:4: not valid TOML: "},
        {"unknown key", "[info]\nserial = 42\n[sdram]\nwrods = 0\n",
         "board.toml:4: unknown key 'sdram.wrods'; see docs/simulator.md for the keys"},
        {"unknown fault", "[dsp]\nhung_program = [\"csdram.ldr\"]\n",
         "board.toml:2: unknown key 'dsp.hung_program'; see docs/simulator.md for the keys"},
        {"unknown table", "[fault]\nsdram = \"dead\"\n", "board.toml:1: unknown table 'fault'"},
        // Slower than the simulator's clock can count a transfer in.
        {"rate below the floor", "[rates]\nstream = 1e-300\n",
         "board.toml:2: 'rates.stream' = 1e-300 is out of range; give 0.001 to 1000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup;
        setup.board = c.board;
        setup.keys = "x";
        setup.files["check1.cfg"] = kAllOn;
        const RunResult run = runUtility(setup);
        EXPECT_EQ(run.exitCode, 255);
        expectChannels(run, {kInitFailed + kPromptBlanked,
                             {{"screen1.log", kInitFailed}, {"protoc1.log", kInitFailed}}});
        // The file as KXLSIM_BOARD names it (under Wine, its Windows path).
        const std::string file =
            windowsTarget() ? "" : (fs::path(run.dir).parent_path() / "sim").string() + "/";
        EXPECT_EQ(run.errors.rfind("kxlsim: " + file, 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(file + c.whereAndWhat), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    }
}

// Nobody reads the console any more (the reading end of its pipe closed, as
// when the output is piped into a pager that was quit): the run goes on to
// its verdict, and the logs receive every message.
TEST(BadInput, ConsoleNobodyReads) {
    const fs::path root = fs::temp_directory_path() / ("ktr620-noconsole-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "sim");
    fs::create_directories(root / "work");
    fs::copy(fs::path(kSourceDir) / "dsp_app", root / "work" / "dsp_app", fs::copy_options::recursive);
    std::ofstream(root / "work" / "check1.cfg") << selectionWith({"HOST", "INTERRUPTS", "FFTTIME", "PLD"});
    std::ofstream(root / "board.toml") << kTestBoard;
    const RunResult run =
        runTogether({RunSetup{}}, root.string(), (root / "board.toml").string(), true).at(0);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const Channels expected =
        healthyRun(exchangeTest() + kSkipHstream + interruptTests() + memorySound(kSdramSkipped) +
                   fftSound() + kSkipExtlinks + pldSound() + skipNoticesAfter("PLD") + kSuccess);
    for (const auto& [log, body] : expected.logs) {
        SCOPED_TRACE(log);
        EXPECT_EQ(compareLog(run.file(log), body), "");
    }
    fs::remove_all(root);
}

}  // namespace
