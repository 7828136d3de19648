// The names of a run's two logs, and the options they follow: the utility
// names its logs by them, and a program that runs the utility (the
// station) finds the logs of that run by the same rule.
//
// Options are read among the first three arguments only; an option is an
// argument "-X..." whose letter X is taken in either case.  -B<n> gives the
// board number (a decimal number as atoi reads it, held to 32 bits; the
// last -B counts; 1 without one).  Boards 0 and 1 share protoc1.log and
// screen1.log, boards 2 to 8 have protocN.log and screenN.log, and every
// other number protocol.log and screen.log.
#ifndef MESSAGES_LOG_NAMES_H
#define MESSAGES_LOG_NAMES_H

#include <cctype>
#include <climits>
#include <cstdint>

inline constexpr int kOptionArguments = 3;
inline constexpr int32_t kDefaultBoardNumber = 1;

// Calls `take(letter, rest)` for each option among the first three
// arguments, in order: its letter in upper case and the text after it.
template <typename Take>
void forEachOption(int argc, const char* const* argv, Take take) {
    for (int i = 1; i < argc && i <= kOptionArguments; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') continue;
        take(static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1]))), arg + 2);
    }
}

// A decimal number as atoi reads it (blanks, a sign, digits, no digits
// give 0), held to the 32-bit range instead of overflowing.
inline int32_t decimalNumber(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > static_cast<long long>(INT32_MAX) + 1) value = static_cast<long long>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// The board number the arguments give.
inline int32_t boardNumberOf(int argc, const char* const* argv) {
    int32_t board = kDefaultBoardNumber;
    forEachOption(argc, argv, [&](char letter, const char* rest) {
        if (letter == 'B') board = decimalNumber(rest);
    });
    return board;
}

struct LogNames {
    char protocol[16];
    char screen[12];
};

// The two logs of a board.
constexpr LogNames logNamesOf(int32_t board) {
    if (board == 0 || board == 1) return {"protoc1.log", "screen1.log"};
    if (board < 2 || board > 8) return {"protocol.log", "screen.log"};
    const char digit = static_cast<char>('0' + board);
    return {{'p', 'r', 'o', 't', 'o', 'c', digit, '.', 'l', 'o', 'g'},
            {'s', 'c', 'r', 'e', 'e', 'n', digit, '.', 'l', 'o', 'g'}};
}

#endif
