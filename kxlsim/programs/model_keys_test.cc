// A program model's own keys, from a board description to the model's
// program: they stand in the description's one key table after the board's
// own, are checked as the board's are, and their values reach the model
// when the board starts its program.  A model of this test's own, made on a
// board of the test's own (no library), shows them.
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "kxlsim/board.h"
#include "kxlsim/description/description.h"
#include "kxlsim/dsp.h"
#include "kxlsim/programs/programs.h"

namespace kxlsim {
namespace {

constexpr std::int64_t kNotGiven = 0xD1D;

// Sends the values its keys were given, kNotGiven for one not given.
class ProbeProgram final : public Program {
public:
    explicit ProbeProgram(const ProgramSettings& settings)
        : stuck_bits_(settings.get<std::int64_t>("probe.stuck_bits", kNotGiven)),
          silent_(settings.get<bool>("probe.silent", false)) {}

    void run(Dsp& dsp) override {
        if (!silent_) dsp.send_words_to_host(std::vector{static_cast<std::uint32_t>(stuck_bits_)});
    }

private:
    const std::int64_t stuck_bits_;
    const bool silent_;
};

std::unique_ptr<Program> make_probe(const ProgramSettings& settings) {
    return std::make_unique<ProbeProgram>(settings);
}

constexpr DescriptionKey kProbeKeys[] = {
    {.path = "probe.stuck_bits",
     .type = KeyType::Integer,
     .fault = true,
     .default_value = "0",
     .example = "0x10",
     .doc = "bits of the probe's port stuck at 1",
     .max = 0xFFFF},
    {.path = "probe.silent",
     .type = KeyType::Boolean,
     .fault = true,
     .default_value = "false",
     .example = "true",
     .doc = "true: the probe sends nothing"},
};

const ProgramRegistration kRegistration{{"probe", make_probe, "sends the values of its keys", kProbeKeys}};

std::optional<Description> parsed(const std::string& text, std::string& error) {
    return parse_description(text, "board.toml", error);
}

// What the probe sends on a board of `description`, or nullopt when it
// sends nothing within a second.
std::optional<std::uint32_t> probe_word(const Description& description) {
    std::string folder = (std::filesystem::temp_directory_path() / "kxlsim-probe-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return std::nullopt;
    const std::string file = folder + "/probe.ldr";
    std::ofstream(file) << "kxlsim-program probe\n";
    Board board(description);
    std::optional<std::uint32_t> word;
    if (board.load(file.c_str()) == kOk && board.start(-1) == kOk) {
        std::uint32_t value = 0, size = sizeof value;
        if (board.get_message(&value, &size, 1000) == kOk && size == sizeof value) word = value;
    }
    board.close();
    std::filesystem::remove_all(folder);
    return word;
}

TEST(ProgramKeys, StandInTheDescriptionsTableAfterTheBoardsOwn) {
    bool seen_program_key = false;
    for (const DescriptionKey& key : description_keys()) {
        if (key.store == nullptr) seen_program_key = true;
        EXPECT_TRUE(key.store == nullptr || !seen_program_key)
            << key.path << " comes after a program model's key";
    }
    const DescriptionKey* key = find_description_key("probe.stuck_bits");
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->fault);
}

// A model's table is none of the board's: the board's tables stay the
// board's, and a description says by its table whose part it describes.
TEST(ProgramKeys, LieInTablesOfTheirModelsOwn) {
    std::set<std::string_view> board_tables;
    for (const DescriptionKey& key : description_keys())
        if (key.store != nullptr) board_tables.insert(key.path.substr(0, key.path.find('.')));
    for (const DescriptionKey& key : description_keys())
        if (key.store == nullptr) {
            EXPECT_EQ(board_tables.count(key.path.substr(0, key.path.find('.'))), 0u) << key.path;
        }
}

TEST(ProgramKeys, ReachTheModelWhenTheBoardStartsItsProgram) {
    const struct {
        const char* name;
        const char* text;
        std::optional<std::uint32_t> sent;
    } cases[] = {
        {"not given", "[sdram]\nwords = 0\n", kNotGiven},
        {"given", "[probe]\nstuck_bits = 0x10\n", 0x10},
        {"given with another key of the model", "[probe]\nsilent = false\nstuck_bits = 7\n", 7},
        {"a boolean", "[probe]\nsilent = true\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<Description> description = parsed(c.text, error);
        ASSERT_TRUE(description) << error;
        EXPECT_EQ(probe_word(*description), c.sent);
    }
}

// The parser's own checks and messages, as for a key of the board.
TEST(ProgramKeys, AreCheckedAsTheBoardsKeysAre) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[probe]\nstuck_bits = \"0x10\"\n",
         "kxlsim: board.toml:2: 'probe.stuck_bits' must be an integer, not a string; write it like "
         "stuck_bits = 0x10"},
        {"[probe]\nstuck_bits = 0x10000\n",
         "kxlsim: board.toml:2: 'probe.stuck_bits' = 0x10000 is out of range; give 0 to 65535"},
        {"[probe]\nstuck_bit = 1\n",
         "kxlsim: board.toml:2: unknown key 'probe.stuck_bit'; see docs/simulator.md for the keys"},
        {"[prob]\nstuck_bits = 1\n",
         "kxlsim: board.toml:1: unknown table 'prob'; see docs/simulator.md for the tables and keys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(parsed(c.text, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace kxlsim
