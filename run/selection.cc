// Format of the selection file: each line counts by its first 119
// characters (the rest of a longer line is passed over, so that no tail of
// a long line reads as a line of its own); ";" in the first column begins
// a comment; a line's text starts at its first Latin letter (the whole line
// when it has none) and ends at a NUL byte, if any; a section runs from
// "[KEY START]" to "[KEY END]" and holds a setting "CHECK=<n>" whose first
// digit lies within the first 32 characters of the text, 0 switching the
// test off.  The line right after a section start is taken as it stands,
// from its first character.  A UTF-8 byte-order mark at the start of the
// file is passed over; CR LF line ends read as LF ones.
#include "run/selection.h"

#include <cstring>
#include <string>

#include "messages/messages.h"
#include "output/report.h"
#include "run/globals.h"

namespace {

enum { kLineChars = 119, kCheckDigitSpan = 32 };

// After a CR: true when a line feed follows (and is taken).
bool lineFeedFollows(FILE* file) {
    const int c = std::getc(file);
    if (c == '\n') return true;
    if (c != EOF) std::ungetc(c, file);
    return false;
}

// Reads the next line of `file` into `line` (kLineChars + 1 bytes), without
// its line end and cut to kLineChars characters; in the file's first line a
// UTF-8 byte-order mark is passed over.  false at the end of the file (or at
// a read error, which the caller finds with ferror).
bool readLine(FILE* file, char* line, bool firstLine) {
    int c = std::getc(file);
    if (c == EOF) return false;
    std::size_t length = 0;
    for (; c != EOF && c != '\n'; c = std::getc(file)) {
        if (c == '\r' && lineFeedFollows(file)) break;
        if (length < kLineChars) line[length++] = static_cast<char>(c);
    }
    line[length] = '\0';
    if (firstLine && std::strncmp(line, "\xEF\xBB\xBF", 3) == 0) std::memmove(line, line + 3, length - 2);
    return true;
}

bool isLatinLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

const char* textOf(const char* line) {
    for (const char* p = line; *p != '\0'; ++p)
        if (isLatinLetter(*p)) return p;
    return line;
}

bool startsWith(const char* text, const std::string& prefix) {
    return std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

// A usable setting: -1 when `text` is none, else 1 for on and 0 for off.
int settingOf(const char* text) {
    if (!startsWith(text, "CHECK=")) return -1;
    const std::size_t length = std::strlen(text);
    for (std::size_t i = 6; i < kCheckDigitSpan && i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') continue;
        for (std::size_t k = i; k < length && text[k] >= '0' && text[k] <= '9'; ++k)
            if (text[k] != '0') return 1;
        return 0;
    }
    return -1;
}

}  // namespace

void selectionFileName(int32_t board, char* name) {
    if (board >= 2 && board <= 8)
        std::snprintf(name, 16, "check%d.cfg", static_cast<int>(board));
    else
        std::strcpy(name, "check1.cfg");
}

int lookUpTestSetting(FILE* file, const char* key, int keyLength) {
    const std::string name(key, static_cast<std::size_t>(keyLength));
    const std::string sectionStart = name + " START]";
    const std::string sectionEnd = name + " END]";
    bool sectionFound = false;
    char line[kLineChars + 1];
    for (bool first = true; readLine(file, line, first); first = false) {
        if (line[0] == ';') continue;
        const char* text = textOf(line);
        if (startsWith(text, sectionStart)) {
            sectionFound = true;
            if (!readLine(file, line, false)) break;
            text = line;
        }
        if (startsWith(text, sectionEnd)) break;
        if (sectionFound) {
            const int setting = settingOf(text);
            if (setting >= 0) return setting ? 0 : -1;
        }
    }
    return sectionFound ? 0 : -1;
}

TestSelection selectTest(const char* key, int keyLength) {
    char name[16];
    selectionFileName(boardNumber, name);
    // A file that opens but cannot be read through (a directory in its
    // place, a read error) is as unusable as one that does not open: its
    // answer cannot be trusted.
    FILE* file = std::fopen(name, "r");
    int answer = -1;
    bool readThrough = false;
    if (file != nullptr) {
        answer = lookUpTestSetting(file, key, keyLength);
        readThrough = std::ferror(file) == 0;
        std::fclose(file);
    }
    if (!readThrough) {
        reportAll(msg::kSelectionFileWarningFormat, name);
        return {true, 1};
    }
    return {answer != 0, 0};
}
