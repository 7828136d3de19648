// The station's settings: ktr620station.toml beside the program, or the
// file --config names.
//
//     archive = "D:/runs"                   # the folder the runs are kept in (it must exist)
//     station = "pc07"                      # the station's name (default: the computer's name)
//     server = "http://floor:8620"          # the floor's server (optional: no delivery without it)
//     token_file = "ktr620station.token"    # the station's token, on one line
//
// A relative path is taken from the settings file's folder.
#ifndef STATION_SETTINGS_H
#define STATION_SETTINGS_H

#include <filesystem>
#include <stdexcept>
#include <string>

namespace station {

inline constexpr const char* kSettingsFileName = "ktr620station.toml";

struct Settings {
    std::filesystem::path file;
    std::filesystem::path archive;
    std::string station;
    std::string server;               // "" for none
    std::filesystem::path tokenFile;  // empty for none
};

// A settings file that is missing or wrong: what() is the reason as
// Windows-1251 text for the console (texts.h).
struct SettingsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads `file`; `computer` is the station's name when the file names none.
Settings loadSettings(const std::filesystem::path& file, const std::string& computer);

// The station's token: the token file's first line, without its line end
// or blanks around it.  Throws SettingsError naming the file and why.
std::string readToken(const Settings& settings);

}  // namespace station

#endif
