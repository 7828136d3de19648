/*
 * Checks loadSettings and readToken against real files in a temporary folder that is made afresh
 * for each test and removed after it. A test writes a small file, loads it and compares the fields
 * or the error's text. Expected Russian words are written as UTF-8 here and converted with
 * cp1251Of before the search, because the errors carry Windows-1251.
 */
#include "station/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "station/console_text.h"

namespace station {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder.
        dir_ = fs::temp_directory_path() / ("ktr620-station-settings-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the path is returned. Binary mode keeps "\r\n" as written.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }
    // The error's text, as UTF-8 would show it (its Russian words compared as Windows-1251).
    std::string errorOf(const fs::path& file) {
        try {
            loadSettings(file, "pc-host");
        } catch (const SettingsError& e) {
            return e.what();
        }
        // No error gives an empty text, in which none of the expected words can be found, so a
        // wrongly accepted file fails its case.
        return "";
    }
    fs::path dir_;
};

TEST_F(SettingsTest, ReadsEveryKeyAndTakesPathsFromItsFolder) {
    const Settings s =
        loadSettings(write("s.toml",
                           "archive = \"runs\"\nstation = \"pc07\"\nserver = \"http://floor:8620\"\n"
                           "token_file = \"/etc/token\"\n"),
                     "pc-host");
    EXPECT_EQ(s.archive, dir_ / "runs");
    EXPECT_EQ(s.station, "pc07");
    EXPECT_EQ(s.server, "http://floor:8620");
    // The absolute path replaces the settings folder instead of being joined to it.
    EXPECT_EQ(s.tokenFile, fs::path("/etc/token"));
}

TEST_F(SettingsTest, TheStationIsTheComputerWhenUnnamed) {
    const Settings s = loadSettings(write("s.toml", "archive = \"/runs\"\n"), "pc-host");
    EXPECT_EQ(s.station, "pc-host");
    EXPECT_EQ(s.archive, fs::path("/runs"));
    EXPECT_EQ(s.server, "");
}

TEST_F(SettingsTest, AWrongFileIsSaidWithWhatIsWrong) {
    const struct {
        const char* text;  // nullptr: no file
        std::string error;
    } cases[] = {
        {nullptr, "нет файла настроек '"},
        {"archive = \"x\"\narhive = \"y\"\n", "неизвестный ключ 'arhive' (строка 2)"},
        {"archive = 5\n", "значение 'archive' (строка 1) не строка в кавычках"},
        {"station = \"pc\"\n", "не задана папка архива (archive)"},
        {"archive = \"x\n", "неверен: line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        const fs::path file = c.text ? write("bad.toml", c.text) : dir_ / "none.toml";
        EXPECT_NE(errorOf(file).find(cp1251Of(c.error)), std::string::npos) << errorOf(file);
    }
}

TEST_F(SettingsTest, TheTokenIsTheFirstLineTrimmed) {
    Settings s;
    s.tokenFile = write("token", "  abc123 \r\nsecond line\n");
    EXPECT_EQ(readToken(s), "abc123");
    // The first line is empty here, which counts as no token.
    s.tokenFile = write("empty", "\n");
    EXPECT_THROW(readToken(s), SettingsError);
    s.tokenFile = dir_ / "missing";
    EXPECT_THROW(readToken(s), SettingsError);
    // With no path set, readToken throws before it touches the disk.
    s.tokenFile.clear();
    EXPECT_THROW(readToken(s), SettingsError);
}

}  // namespace
}  // namespace station
