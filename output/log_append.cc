#include "output/log_append.h"

#include <vector>

#include "messages/messages.h"
#include "output/report.h"
#include "platform/file_append.h"

struct OpenLog {
    std::string name;
    AppendFile* file;  // null when it could not be opened
    std::string why;   // ... and why
};

namespace {

enum { kQuotedChars = 60 };

// The first line of a message, without its blanks, as the warning quotes
// it: at most kQuotedChars characters.
std::string quotedLine(const std::string& text) {
    const char* const blanks = "\r\n\t ";
    const std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string::npos) return "";
    std::string line = text.substr(start, text.find_first_of("\r\n", start) - start);
    line.erase(line.find_last_not_of(" \t") + 1);
    if (line.size() > kQuotedChars) line = line.substr(0, kQuotedChars - 3) + "...";
    return line;
}

// The first message that `name` misses is reported on the console; the
// later ones are not, whether or not the log took messages in between.
void reportMissed(const std::string& name, const std::string& text, const std::string& why) {
    static std::vector<std::string>* const reported = new std::vector<std::string>;
    for (const std::string& done : *reported)
        if (done == name) return;
    reported->push_back(name);
    conPrintf(msg::kLogIncompleteWarningFormat, name.c_str(), why.c_str(), quotedLine(text).c_str());
}

}  // namespace

OpenLog* openLog(const char* name) {
    OpenLog* log = new OpenLog{name, nullptr, ""};
    log->file = openForAppend(name, log->why);
    return log;
}

void appendToOpenLog(OpenLog* log, const std::string& text) {
    std::string why = log->why;
    if (log->file != nullptr && appendWhole(log->file, text.data(), text.size(), why)) return;
    reportMissed(log->name, text, why);
}

void closeLog(OpenLog* log) {
    if (log->file != nullptr) closeAppendFile(log->file);
    delete log;
}

void appendToLog(const char* name, const std::string& text) {
    OpenLog* log = openLog(name);
    appendToOpenLog(log, text);
    closeLog(log);
}
