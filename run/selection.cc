// Format of the selection file: lines read in pieces of at most 119
// characters; ";" in the first column begins a comment; a line's text
// starts at its first Latin letter (the whole line when it has none); a
// section runs from "[KEY START]" to "[KEY END]" and holds a setting
// "CHECK=<n>" whose first digit lies within the first 32 characters of the
// text, 0 switching the test off.  The line right after a section start is
// taken as it stands, from its first character.
#include "run/selection.h"

#include <cstring>
#include <string>

#include "run/globals.h"
#include "run/report.h"
#include "run/text.h"

namespace {

enum { kPiece = 120, kCheckDigitSpan = 32 };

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
    char line[kPiece];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (line[0] == ';') continue;
        const char* text = textOf(line);
        if (startsWith(text, sectionStart)) {
            sectionFound = true;
            if (std::fgets(line, sizeof line, file) == nullptr) break;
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

int isTestSkipped(const char* key, int keyLength) {
    char name[16];
    selectionFileName(boardNumber, name);
    FILE* file = std::fopen(name, "r");
    if (file == nullptr) {
        reportAll("\n### ПРЕДУПРЕЖДЕНИЕ: Не могу открыть файл '%s'"_w, name);
        ++errorCount;
        return -1;
    }
    const int answer = lookUpTestSetting(file, key, keyLength);
    std::fclose(file);
    return answer;
}
