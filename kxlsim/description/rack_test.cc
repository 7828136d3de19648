// A rack of boards: one description per board number.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "kxlsim/description/rack.h"
#include "kxlsim/test_support.h"
#include "protocol/kxl.h"

namespace kxlsim::test {
namespace {

// Each test builds its rack as real files under dir_ and then initialises the library on it, so
// naming, parsing and lookup are all checked through the public KXL calls.
class RackTest : public SimTest {
protected:
    // Points KXLSIM_BOARD at a rack holding `files` (name -> description).
    std::int32_t init_rack(const std::map<std::string, std::string>& files) {
        const std::filesystem::path rack = dir_ / "rack";
        std::filesystem::create_directories(rack);
        // With an empty map the loop writes nothing and the rack is an existing but empty
        // directory. Files already there stay, so a test that calls this repeatedly has to remove
        // the rack itself.
        for (const auto& [name, text] : files) write_file(rack / name, text);
        setenv("KXLSIM_BOARD", rack.c_str(), 1);
        return KXL_init(0, 0);
    }
};

std::uint32_t serial_of(std::int32_t handle) {
    std::uint8_t info[280] = {};
    // The buffer states its own size in its first two bytes, low byte first: 280 is 0x118, so they
    // are 0x18 and 0x01.
    info[0] = 280 & 0xFF;
    info[1] = 280 >> 8;
    EXPECT_EQ(KXL_getInfo(handle, info), 0);
    // The serial is little-endian at bytes 140 to 143. The top byte is widened to unsigned before
    // the shift, since a promoted int could otherwise be shifted into its sign bit.
    return info[140] | info[141] << 8 | info[142] << 16 | static_cast<std::uint32_t>(info[143]) << 24;
}

TEST_F(RackTest, EachBoardNumberOpensItsOwnBoard) {
    ASSERT_EQ(init_rack({{"board2.toml", "[info]\nserial = 2002\n"},
                         {"board-1.toml", "[info]\nserial = 1001\n"},
                         {"board7.toml", "[driver]\nopen_status = -4\n"},
                         {"notes.txt", "not a board"}}),
              0);
    const struct {
        std::int32_t number;
        std::int32_t serial;  // 0: the board does not open, with status
        // Board 7 has a file whose open_status comes back as is, while 1 and 3 have no file and
        // give -1. Number -1 is an ordinary board here, from board-1.toml.
        std::int32_t status;
    } cases[] = {{2, 2002, 0}, {-1, 1001, 0}, {7, 0, -4}, {1, 0, -1}, {3, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const std::int32_t handle = KXL_open(c.number, 0, 0);
        if (c.serial == 0) {
            EXPECT_EQ(handle, c.status);
            continue;
        }
        ASSERT_GT(handle, 0);
        EXPECT_EQ(serial_of(handle), static_cast<std::uint32_t>(c.serial));
    }
}

TEST_F(RackTest, MistakesNameTheFileAtFault) {
    const std::string rack = (dir_ / "rack").string();
    const struct {
        const char* name;
        std::map<std::string, std::string> files;
        std::string message;
        std::int32_t status;
    } cases[] = {
        {"empty rack",
         {},
         rack + ": the rack holds no board description; name each board's "
                "description board<N>.toml after its board number",
         -1},
        {"no number", {{"boardX.toml", ""}}, rack + "/boardX.toml: 'boardX.toml' names no board number", -1},
        {"leading zero",
         {{"board03.toml", ""}},
         rack + "/board03.toml: 'board03.toml' names no board number",
         -1},
        {"beyond 32 bits",
         {{"board4294967297.toml", ""}},
         rack + "/board4294967297.toml: 'board4294967297.toml' names no board number",
         -1},
        {"first mistake by board number",
         {{"board3.toml", "[sdram]\nwrods = 1\n"}, {"board2.toml", "[info]\nserial = 1\n\n[pld\n"}},
         rack + "/board2.toml:4: not valid TOML",
         -1},
        {"a board's init status fails the library",
         {{"board4.toml", "[driver]\ninit_status = -5\n"}},
         "",
         -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one directory, so files left from the previous case would change which
        // mistake is found.
        std::filesystem::remove_all(rack);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(init_rack(c.files), c.status);
        const std::string message = ::testing::internal::GetCapturedStderr();
        // An empty expectation means nothing at all may be printed; otherwise only the start of
        // the output is compared.
        if (c.message.empty())
            EXPECT_EQ(message, "");
        else
            EXPECT_EQ(message.rfind("kxlsim: " + c.message, 0), 0u) << message;
        EXPECT_LT(KXL_open(4, 0, 0), 0) << "the library must stay uninitialised";
    }
}

}  // namespace
}  // namespace kxlsim::test
