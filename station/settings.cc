/*
 * Turns the station's TOML file into a Settings value and reads the token from the file that value
 * names. loadSettings comes first, since readToken works from the tokenFile path it fills in.
 * Failures while reading either file, in parsing and in the keys themselves leave as
 * SettingsError, with file names, keys and parser reasons passed through cp1251Of to suit a
 * Windows-1251 console. Nothing is kept between calls.
 */
#include "station/settings.h"

#include <toml++/toml.h>

#include "record/files.h"
#include "station/console_text.h"
#include "station/texts.h"

namespace station {

namespace {

std::string named(const std::filesystem::path& file) {
    return cp1251Of(record::utf8_of(file));
}

std::string trimmed(std::string text) {
    // The mark's three bytes are searched for as single characters, at the front alone; the search
    // from the end strips plain blanks.
    const char* blanks = " \t\r\n\xEF\xBB\xBF";  // and a UTF-8 byte order mark's bytes
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

Settings loadSettings(const std::filesystem::path& file, const std::string& computer) {
    std::string text;
    record::FileRead read;
    try {
        // The last argument, 1 << 20, is 1048576 bytes, ample for four short keys.
        read = record::read_file(file, text, 1 << 20);
    } catch (const std::exception& e) {
        throw SettingsError(
            formatText(msg::kBadSettingsFormat, named(file).c_str(), cp1251Of(e.what()).c_str()));
    }
    if (read == record::FileRead::missing)
        throw SettingsError(formatText(msg::kNoSettingsFormat, named(file).c_str()));
    if (read != record::FileRead::read)
        throw SettingsError(formatText(msg::kBadSettingsFormat, named(file).c_str(), "not a TOML file"));
    toml::table doc;
    try {
        doc = toml::parse(text, record::utf8_of(file));
    } catch (const toml::parse_error& e) {
        const std::string reason =
            "line " + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
        throw SettingsError(
            formatText(msg::kBadSettingsFormat, named(file).c_str(), cp1251Of(reason).c_str()));
    }
    Settings settings;
    settings.file = file;
    settings.station = computer;
    const std::filesystem::path folder = file.parent_path();
    // toml++ keeps a table sorted by key, so with two bad keys the one reported is the first by
    // name, not by place in the file.
    for (const auto& [key, node] : doc) {
        const std::string name(key.str());
        const int line = static_cast<int>(node.source().begin.line);
        // The name is checked before the value's type, so a misspelt key is reported as unknown
        // whatever it holds.
        if (name != "archive" && name != "station" && name != "server" && name != "token_file")
            throw SettingsError(
                formatText(msg::kUnknownSettingFormat, named(file).c_str(), cp1251Of(name).c_str(), line));
        const auto* value = node.as_string();
        if (!value)
            throw SettingsError(
                formatText(msg::kSettingNotTextFormat, named(file).c_str(), cp1251Of(name).c_str(), line));
        const std::string& v = value->get();
        // The / operator joins a relative path to the folder and lets an absolute one replace it:
        // beside /opt/s.toml, "runs" gives /opt/runs and "/runs" stays /runs.
        if (name == "archive")
            settings.archive = folder / record::path_of_utf8(v);
        else if (name == "station")
            settings.station = v;
        else if (name == "server")
            settings.server = v;
        else
            settings.tokenFile = folder / record::path_of_utf8(v);
    }
    if (settings.archive.empty()) throw SettingsError(formatText(msg::kNoArchiveFormat, named(file).c_str()));
    return settings;
}

std::string readToken(const Settings& settings) {
    if (settings.tokenFile.empty()) throw SettingsError(msg::kNoTokenFileSet);
    std::string text;
    // An empty reason means success so far; each failure fills it in, so one throw at the end
    // words them all.
    std::string reason;
    try {
        switch (record::read_file(settings.tokenFile, text, 64 << 10)) {
            case record::FileRead::read:
                break;
            case record::FileRead::missing:
                reason = "no such file";
                break;
            default:
                reason = "not a file of one line";
        }
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (reason.empty()) {
        // Without a line end find gives npos and substr takes the whole text. A "\r" left before
        // the "\n" goes with the blanks.
        text = trimmed(text.substr(0, text.find('\n')));
        if (text.empty()) reason = "the file is empty";
    }
    if (!reason.empty())
        throw SettingsError(
            formatText(msg::kNoTokenFormat, named(settings.tokenFile).c_str(), cp1251Of(reason).c_str()));
    return text;
}

}  // namespace station
