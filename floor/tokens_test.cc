// The tokens file: which station a token speaks for, and the files refused
// with their line and what to do.
#include "floor/tokens.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using shopfloor::Tokens;

// "alpha-" begins both other tokens, so a lookup by prefix would fail here. The name "pc 08" needs
// its quotes in TOML and must come back with its blank; "pc07" among the wrong ones shows that a
// station's name does not serve as its token.
TEST(Tokens, EachTokenNamesItsStationAndNoOther) {
    const Tokens t = Tokens::parse(
        "# the floor's stations\n[stations]\npc07 = \"alpha-7\"\n\"pc 08\" = \"alpha-8\"\npc09 = \"alpha-\"\n",
        "tokens.toml");
    EXPECT_EQ(t.size(), 3u);
    EXPECT_EQ(t.station_of("alpha-7"), "pc07");
    EXPECT_EQ(t.station_of("alpha-8"), "pc 08");
    EXPECT_EQ(t.station_of("alpha-"), "pc09");
    // A token's beginning, its end cut, a longer one, another case: none.
    for (const char* wrong : {"alpha", "alpha-77", "ALPHA-7", "", " alpha-7", "pc07"})
        EXPECT_EQ(t.station_of(wrong), std::nullopt) << wrong;
}

struct BadFile {
    // Becomes the end of the test's name, so it keeps to letters, digits and underscores and must
    // be unique among the cases.
    const char* name;
    const char* text;
    const char* says;  // the error holds this (the file's name and line among it)
};

class TokensRefused : public testing::TestWithParam<BadFile> {};

// FAIL() returns from the test instead of throwing, so the catch below does not swallow it.
TEST_P(TokensRefused, NamingTheLineAndWhatToDo) {
    try {
        Tokens::parse(GetParam().text, "floor-tokens.toml");
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
        // rfind from position 0 can match at the very start alone, so this demands that the
        // message begin with the file's name.
        EXPECT_EQ(std::string(e.what()).rfind("floor-tokens.toml", 0), 0u) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, TokensRefused,
    testing::Values(
        BadFile{"not_toml", "[stations\npc07 = \"a\"\n", "floor-tokens.toml:1"},
        BadFile{"no_table", "pc07 = \"a\"\n", "floor-tokens.toml:1: unknown key 'pc07'"},
        BadFile{"empty_file", "", "no table [stations]"},
        BadFile{"no_station", "[stations]\n", "names no station"},
        BadFile{"empty_token", "[stations]\npc07 = \"abc\"\npc08 = \"\"\n",
                "floor-tokens.toml:3: the token of 'pc08' is empty"},
        BadFile{"number", "[stations]\npc07 = 7\n", "floor-tokens.toml:2: the token of 'pc07' is no text"},
        BadFile{"blank_inside", "[stations]\npc07 = \"ab cd\"\n", "holds a blank"},
        BadFile{"line_end_inside", "[stations]\npc07 = \"ab\\ncd\"\n", "holds a blank"},
        BadFile{"shared_token", "[stations]\npc07 = \"same\"\n\n\npc08 = \"same\"\n",
                "floor-tokens.toml:5: 'pc08' has the token of 'pc07' (line 2); give every station a token of "
                "its own"},
        BadFile{"station_twice", "[stations]\npc07 = \"a\"\npc07 = \"b\"\n", "floor-tokens.toml:3"},
        BadFile{"unnamed_station", "[stations]\n\"\" = \"a\"\n", "a station without a name"}),
    [](const testing::TestParamInfo<BadFile>& p) { return std::string(p.param.name); });

// Compares the whole message, so rewording it in Tokens::load means changing it here too.
TEST(Tokens, AMissingFileIsNamedWithTheOptionToCheck) {
    try {
        Tokens::load("/nonexistent/floor-tokens.toml");
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "/nonexistent/floor-tokens.toml: no such tokens file; check the path given to --tokens");
    }
}

}  // namespace
