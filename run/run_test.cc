/*
 * Checks how command-line words set the board number and continuous mode, and how a board number
 * chooses the log names. Both tests walk a table of cases and read the outcome from the globals
 * that parseOptions and nameLogs set. Arguments pass through the parse helper, which builds an
 * argv as main would get it.
 */
#include "run/run.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/report.h"
#include "run/globals.h"

namespace {

// Parses the command line "ktr620test args..." from the defaults.
void parse(const std::vector<std::string>& args) {
    // The globals outlive a case: without this reset, {"-C"} would still see board 3 from the case
    // before it.
    boardNumber = 1;
    continuousMode = 0;
    std::vector<std::string> words{"ktr620test"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must not change from here on.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    parseOptions(static_cast<int>(words.size()), argv.data());
}

TEST(Options, BoardNumberAndContinuousMode) {
    // Options count among the first three arguments: in "-c x y -B4" the -B4 is the fourth, so the
    // board stays 1. A number beyond int32_t stops at the nearer limit.
    const struct {
        std::vector<std::string> args;
        int32_t board;
        int continuous;
    } cases[] = {
        {{}, 1, 0},
        {{"-B9"}, 9, 0},
        {{"-b3", "-c"}, 3, 1},
        {{"-C"}, 1, 1},
        {{"-B"}, 0, 0},
        {{"-B", "3"}, 0, 0},
        {{"-B-1"}, -1, 0},
        {{"-B+4"}, 4, 0},
        {{"-B 7"}, 7, 0},
        {{"-B12abc"}, 12, 0},
        {{"-Bx5"}, 0, 0},
        {{"-B2147483647"}, INT32_MAX, 0},
        {{"-B2147483648"}, INT32_MAX, 0},
        {{"-B99999999999"}, INT32_MAX, 0},
        {{"-B-2147483648"}, INT32_MIN, 0},
        {{"-B-99999999999"}, INT32_MIN, 0},
        {{"-B2", "-B5"}, 5, 0},
        {{"B3"}, 1, 0},
        {{"x-B3"}, 1, 0},
        {{"-X"}, 1, 0},
        {{"-"}, 1, 0},
        {{"-c", "x", "y", "-B4"}, 1, 1},
        {{"x", "y", "-B4"}, 4, 0},
        {{"-c", "-B6", "-B7", "-B8"}, 7, 1},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE("arguments:" + line);
        parse(c.args);
        EXPECT_EQ(boardNumber, c.board);
        EXPECT_EQ(continuousMode, c.continuous);
    }
}

TEST(LogNames, FollowTheBoardNumber) {
    // The cases sit on the edges: 8 still puts its number in the names, 9 and -1 do not, and 0
    // shares the names of board 1.
    const struct {
        int32_t board;
        const char* protocol;
        const char* screen;
    } cases[] = {
        {0, "protoc1.log", "screen1.log"},         {1, "protoc1.log", "screen1.log"},
        {2, "protoc2.log", "screen2.log"},         {5, "protoc5.log", "screen5.log"},
        {8, "protoc8.log", "screen8.log"},         {9, "protocol.log", "screen.log"},
        {12, "protocol.log", "screen.log"},        {-1, "protocol.log", "screen.log"},
        {INT32_MAX, "protocol.log", "screen.log"}, {INT32_MIN, "protocol.log", "screen.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        nameLogs(c.board);
        EXPECT_STREQ(protocolLogName, c.protocol);
        EXPECT_STREQ(screenLogName, c.screen);
    }
}

}  // namespace
