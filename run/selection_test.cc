/*
 * Checks the selection file at three levels: the lookup on an open file, the choice of the file's
 * name by board, and the whole question with its error. The lookup cases go through lookUp, which
 * passes their text through a temporary file and returns the bare answer. The last test instead
 * puts a real check1.cfg, a directory or nothing in the current folder and looks at the returned
 * selection and the protocol log. One more test ties the sample file to kBoardTests, so a test
 * with a key added to that table needs its section in the sample, in the same order.
 */
#include "run/selection.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "messages/board_tests.h"
#include "run/globals.h"
#include "tests/unit/run_fixture.h"

namespace {

using namespace std::string_literals;

constexpr int kRun = 0;
constexpr int kSkip = -1;

// Asks a selection file holding `content` about `key`.
int lookUp(const std::string& content, const char* key) {
    // tmpfile opens the file for writing and reading, and it is deleted when it is closed.
    FILE* file = std::tmpfile();
    if (file == nullptr) {
        ADD_FAILURE() << "no temporary file";
        // 99 is neither kRun nor kSkip, so the caller's comparison fails too.
        return 99;
    }
    // Written by size and not as a C string, because the content of some cases holds NUL bytes.
    std::fwrite(content.data(), 1, content.size(), file);
    // A stream just written to must be repositioned before it is read; this also starts the lookup
    // at the first line.
    std::rewind(file);
    const int answer = lookUpTestSetting(file, key, static_cast<int>(std::strlen(key)));
    std::fclose(file);
    return answer;
}

// FFTTIME has a section but no setting, which means run; INTERRUPTS, SDRAM and PLD have no section
// at all, which means skip. So leaving a test out of the file switches it off, while an
// empty-handed section keeps it on.
TEST(SelectionFile, WorkedExampleOfABoardWithoutLinkCables) {
    const std::string file =
        "; board 1, fixture without link cables\n"
        "[HOST START]\n"
        "CHECK=1\n"
        "[HOST END]\n"
        "[HSTREAM START]\n"
        "CHECK=0\n"
        "[HSTREAM END]\n"
        "[EXTLINKS START]\n"
        "CHECK=0\n"
        "[EXTLINKS END]\n"
        "[FFTTIME START]\n"
        "; timing test stays on\n"
        "[FFTTIME END]\n";
    const struct {
        const char* key;
        int expected;
    } cases[] = {
        {"HOST", kRun},        {"HSTREAM", kSkip}, {"EXTLINKS", kSkip}, {"FFTTIME", kRun},
        {"INTERRUPTS", kSkip}, {"SDRAM", kSkip},   {"PLD", kSkip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(lookUp(file, c.key), c.expected);
    }
}

// Many cases put MODE=2 right after the section start. That line is taken from its first
// character, so the filler uses it up and the setting under test falls on a later line, whose text
// starts at its first letter.
TEST(SelectionFile, LineRules) {
    // A comment line of 119 characters: a line counts by that many.
    const std::string longComment = "; " + std::string(117, 'x');
    // The digit limit is tested on both sides: "CHECK=" takes positions 0 to 5, so 25 spaces put
    // the digit at 31, which counts, and 26 put it at 32, which does not. In the empty section,
    // "[HOST END]" is the line taken as it stands; its bracket keeps it from matching "HOST END]",
    // the section stays open, and the CHECK=0 under SDRAM decides.
    const struct {
        const char* what;
        // The case with NUL bytes needs the s suffix, since a plain literal would end at the first
        // NUL when made into a string. The hex escapes stand in pieces of their own before CHECK
        // because C is a hex digit and would be read as part of the escape.
        std::string file;
        // Chosen so that breaking the rule would change the answer. With the byte-order mark left
        // in place, ";" would not be in the first column, the commented section start would count,
        // and the answer would be kRun instead of kSkip.
        int expected;
    } cases[] = {
        {"indented setting inside the section", "[HOST START]\nMODE=2\n    CHECK= 0\n[HOST END]\n", kSkip},
        {"indented setting right after the start is not read; none follows",
         "[HOST START]\n    CHECK= 0\n[HOST END]\n", kRun},
        {"indented setting right after the start is not read; the next decides",
         "[HOST START]\n    CHECK= 1\nCHECK=0\n[HOST END]\n", kSkip},
        {"text begins at the first Latin letter", "  [HOST START]\nMODE=2\n\t12 (CHECK=0)\n[HOST END]\n",
         kSkip},
        {"several digits", "[HOST START]\nCHECK=12\n[HOST END]\n", kRun},
        {"non-digit before the digit", "[HOST START]\nCHECK=x3\n[HOST END]\n", kRun},
        {"sign before zero", "[HOST START]\nCHECK=-0\n[HOST END]\n", kSkip},
        {"all zeros", "[HOST START]\nCHECK=000\n[HOST END]\n", kSkip},
        {"huge number", "[HOST START]\nCHECK=99999999999999999999\n[HOST END]\n", kRun},
        {"zeros before a non-zero digit", "[HOST START]\nCHECK=0001\n[HOST END]\n", kRun},
        {"setting without a digit is ignored", "[HOST START]\nCHECK=off\nCHECK=0\n[HOST END]\n", kSkip},
        {"first digit at position 31 counts",
         "[HOST START]\nCHECK=" + std::string(25, ' ') + "0\n[HOST END]\n", kSkip},
        {"first digit at position 32 does not count",
         "[HOST START]\nCHECK=" + std::string(26, ' ') + "0\n[HOST END]\n", kRun},
        {"only the first usable setting counts", "[HOST START]\nCHECK=0\nCHECK=1\n[HOST END]\n", kSkip},
        {"comment inside the section", "[HOST START]\nMODE=2\n;CHECK=0\n[HOST END]\n", kRun},
        {"section without setting", "[HOST START]\nMODE=2\n[HOST END]\n", kRun},
        {"section never ended", "[HOST START]\nMODE=2\n", kRun},
        {"start line is the last line", "[HOST START]\n", kRun},
        {"empty section: a later setting of another section decides",
         "[HOST START]\n[HOST END]\n[SDRAM START]\nMODE=2\nCHECK=0\n[SDRAM END]\n", kSkip},
        {"empty section: no later setting", "[HOST START]\n[HOST END]\n[SDRAM START]\n[SDRAM END]\n", kRun},
        {"lower-case section is not the key's", "[host start]\nCHECK=1\n[host end]\n", kSkip},
        {"setting before the section start is ignored", "CHECK=0\n[HOST START]\nMODE=2\n[HOST END]\n", kRun},
        {"other section's setting before the start is ignored",
         "[PLD START]\nCHECK=0\n[PLD END]\n[HOST START]\nMODE=2\n[HOST END]\n", kRun},
        {"end before the start", "[HOST END]\n[HOST START]\nCHECK=1\n", kSkip},
        {"longer key with the same beginning is another key", "[HOSTX START]\nCHECK=1\n[HOSTX END]\n", kSkip},
        {"the rest of a long line is passed over, not read as a line",
         longComment + "[HOST START]\nCHECK=1\n[HOST END]\n", kSkip},
        {"a setting in the rest of a long comment does not count",
         "[HOST START]\nMODE=2\n;" + std::string(118, '-') + "CHECK=0\n[HOST END]\n", kRun},
        {"a megabyte line before the section",
         std::string(1 << 20, 'x') + "\n[HOST START]\nCHECK=0\n[HOST END]\n", kSkip},
        {"the line after a long start line is the next line",
         "[HOST START]" + std::string(200, ' ') + "\n    CHECK= 0\n[HOST END]\n", kRun},
        {"no line feed after the last setting", "[HOST START]\nMODE=2\nCHECK=0", kSkip},
        {"byte-order mark before the first section", "\xEF\xBB\xBF[HOST START]\nCHECK=0\n", kSkip},
        {"byte-order mark before a comment", "\xEF\xBB\xBF;[HOST START]\nMODE=2\n", kSkip},
        {"a NUL ends the line's text", "\x01\0[HOST START]\n[HOST START]\nMODE=2\nCHECK=\0 0\n[HOST END]\n"s,
         kRun},
        {"bytes of 0x80 and above are no letters",
         "\xC0\xFF[HOST START]\n\xE9"
         "CHECK=0\nMODE\x80=2\n\x90"
         "CHECK=0\n[HOST END]\n",
         kSkip},
        {"CR alone inside a line", "[HOST START]\nMODE=2\rCHECK=0\n[HOST END]\n", kRun},
        {"CR LF line ends, on", "[HOST START]\r\nCHECK=1\r\n[HOST END]\r\n", kRun},
        {"CR LF line ends, off", "[HOST START]\r\nMODE=2\r\nCHECK=0\r\n[HOST END]\r\n", kSkip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lookUp(c.file, "HOST"), c.expected);
    }
}

// The sample selection file shipped with the utility switches every test
// of the board on, by its key, in the run's order.
TEST(SelectionFile, TheSampleNamesEveryTestInTheRunsOrder) {
    std::ifstream file(KTR_SOURCE_DIR "/docs/check1.cfg", std::ios::binary);
    ASSERT_TRUE(file) << "docs/check1.cfg";
    // The parentheses around the first iterator keep the line from being read as the declaration
    // of a function.
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t last = 0;
    for (const BoardTest& test : kBoardTests) {
        // A test without a key has no section to look for.
        if (test.key == nullptr) continue;
        const size_t at = content.find("["s + test.key + " START]");
        // Must end the test here: npos is the largest size_t, so it would pass the order check
        // below and then spoil it for the tests that follow.
        ASSERT_NE(at, std::string::npos) << test.key;
        // last starts at 0, so the first section must not stand at the very start of the sample;
        // something, such as a comment, has to come before it.
        EXPECT_GT(at, last) << test.key << " out of the run's order";
        last = at;
        EXPECT_EQ(lookUp(content, test.key), kRun) << test.key;
    }
}

TEST(SelectionFile, NameOfTheBoardsFile) {
    // 2 and 8 are the ends of the range with files of their own; 1 and 9 lie just outside it.
    const struct {
        int32_t board;
        const char* expected;
    } cases[] = {
        {2, "check2.cfg"},  {5, "check5.cfg"},  {8, "check8.cfg"},
        {0, "check1.cfg"},  {1, "check1.cfg"},  {9, "check1.cfg"},
        {12, "check1.cfg"}, {-1, "check1.cfg"}, {INT32_MIN, "check1.cfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        char name[16];
        // Filled with a non-zero byte so that the comparison holds only if selectionFileName
        // writes the closing NUL itself.
        std::memset(name, 'z', sizeof name);
        selectionFileName(c.board, name);
        EXPECT_STREQ(name, c.expected);
    }
}

// The lookup tells the run what the selection file says and the error it
// found: a file that cannot be used skips the test and gives one error,
// which the run counts (the lookup counts nothing itself).
class SelectTest : public RunFixture {};

TEST_F(SelectTest, AnswerAndTheErrorFound) {
    // Board 1 makes selectTest open check1.cfg, the name the loop below prepares.
    boardNumber = 1;
    const struct {
        const char* what;
        const char* file;  // check1.cfg's content; nullptr: no file, "/": a directory
        bool skipped;
        int32_t errors;
    } cases[] = {
        {"switched on", "[HOST START]\nCHECK=1\n[HOST END]\n", false, 0},
        {"switched off", "[HOST START]\nCHECK=0\n[HOST END]\n", true, 0},
        {"no section", "; nothing\n", true, 0},
        {"no file", nullptr, true, 1},
        {"a directory in its place", "/", true, 1},
    };
    const int32_t errorsBefore = errorCount;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all takes away a file or a directory and does not mind when neither is there, so
        // the order of the cases is free.
        std::filesystem::remove_all("check1.cfg");
        if (c.file != nullptr && std::string(c.file) == "/")
            std::filesystem::create_directory("check1.cfg");
        else if (c.file != nullptr)
            std::ofstream("check1.cfg", std::ios::binary) << c.file;
        // The last check of the loop searches the protocol log for the file's name, so a warning
        // from an earlier case must not still be there.
        removeLogs();
        TestSelection selection{};
        // The answer comes out through the captured reference, as the call itself runs inside
        // console.
        console([&] { selection = selectTest("HOST", 4); });
        EXPECT_EQ(selection.skipped, c.skipped);
        EXPECT_EQ(selection.errors, c.errors);
        // The warning must name the file exactly when an error is returned: a test merely switched
        // off, or without a section, leaves no trace of it.
        EXPECT_EQ(protocolLog().find("check1.cfg") != std::string::npos, c.errors != 0) << protocolLog();
    }
    EXPECT_EQ(errorCount, errorsBefore);
}

}  // namespace
