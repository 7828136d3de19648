/*
 * Compares an aborted run's log with the full run's: logBody drops the header and masks the
 * figures, so that wholeMessagesOf can match the two bodies byte by byte and then test whether the
 * cut falls where a message starts.
 */
#include "tests/e2e/log_prefix.h"

std::string logBody(const RunResult& run, const std::string& name) {
    const std::string log = run.file(name);
    size_t body = 0;
    // The third line feed opens the first message and is kept: "A\nB\n\nC" gives "\nC". A log with
    // fewer than three gives an empty body.
    for (int line = 0; line < 3 && body != std::string::npos; ++line)
        body = log.find('\n', body + (line > 0));
    return body == std::string::npos ? "" : maskVaryingFigures(log.substr(body));
}

namespace {

bool messageStarts(const std::string& whole, size_t at) {
    if (at == whole.size()) return true;
    if (whole[at] == '\n' || whole[at] == '\r' || whole[at] == '\t') return true;
    for (const std::string& start :
         {std::string("  # MB/c"), toCp1251(" Ошибок нет."), toCp1251("Скорость обмена")})
        if (whole.compare(at, start.size(), start) == 0) return true;
    return false;
}

std::string around(const std::string& text, size_t at) {
    const size_t from = at > 120 ? at - 120 : 0;
    return text.substr(from, at - from) + "|" + text.substr(at, 80);
}

}  // namespace

std::string wholeMessagesOf(const std::string& cut, const std::string& whole) {
    size_t same = 0;
    while (same < cut.size() && same < whole.size() && cut[same] == whole[same]) ++same;
    // This also catches a cut longer than whole, so below here cut.size() is a valid position in
    // whole.
    if (same < cut.size())
        return "differs from the run without the signal at byte " + std::to_string(same) + ":\n" +
               around(cut, same) + "\nwhere that run has:\n" + around(whole, same);
    // With whole "\nab\ncd", the cut "\nab" passes and "\nab\nc" does not.
    if (!messageStarts(whole, cut.size())) return "ends inside a message:\n" + around(whole, cut.size());
    return "";
}
