// The resources of the on-board tests as the board description makes them:
// stuck internal memory cells seen through the host port, and the cable
// between two link ports as a link program sees it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxlsim/test_support.h"
#include "protocol/board_test_words.h"
#include "protocol/kxl.h"

namespace kxlsim::test {
namespace {

class ResourcesTest : public SimTest {};

// Stuck bits read as stuck whatever the host writes, by block, by word and
// by byte; two entries for one cell combine.
TEST_F(ResourcesTest, StuckInternalCellsReadTheirStuckBits) {
    const std::int32_t handle = open_with(
        "[internal]\nstuck_cells = [\n"
        "  { address = 0x080123, bits = 0x100, stuck_at = 1 },\n"
        "  { address = 0x100000, stuck_at = 0 },\n"
        "  { address = 0x000010, bits = 0xF, stuck_at = 1 },\n"
        "  { address = 0x000010, bits = 0xF0, stuck_at = 0 },\n"
        "]\n");
    struct Cell {
        std::uint32_t address, written, read;
    };
    const Cell cells[] = {
        {0x080123, 0x00000000, 0x00000100},
        {0x100000, 0xFFFFFFFF, 0x00000000},
        {0x000010, 0x12345670, 0x1234560F},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.address);
        // A whole block of words around the cell through the host port: only
        // the cell differs.
        const std::uint32_t start = c.address & ~0xFFFu;
        std::vector<std::uint32_t> block(4096, c.written), back(4096);
        ASSERT_EQ(KXL_writeRAM(handle, 0, start, block.data(), 4096, 4), 0);
        ASSERT_EQ(KXL_readRAM(handle, 0, start, back.data(), 4096, 4), 0);
        for (std::uint32_t i = 0; i < 4096; ++i)
            ASSERT_EQ(back[i], start + i == c.address ? c.read : c.written) << i;
        EXPECT_EQ(KXL_peek(handle, 0, c.address), c.read);
        std::array<std::uint8_t, 4> bytes{};
        ASSERT_EQ(KXL_readRAM(handle, 0, c.address, bytes.data(), 4, 1), 0);
        EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{bytes[3]} << 24, c.read);
    }
}

// The host port moves words of the SDRAM as a block, across the SDRAM's
// pages too; what a block holds is what its words read one by one, with
// stuck cells and with a stuck address line (the memory repeats itself).
TEST_F(ResourcesTest, SdramBlocksHoldWhatTheirWordsRead) {
    constexpr std::uint32_t kStart = 0x0400FF00, kWords = 0x200;  // over a 64K-word page's end
    const struct {
        const char* name;
        const char* toml;
        std::uint32_t address, read;  // a word that reads otherwise than written (or 0)
    } cases[] = {
        {"healthy", "", 0, 0},
        {"stuck cells",
         "[sdram]\nstuck_cells = [{ address = 0x0400FF10, bits = 0x1, stuck_at = 1 },\n"
         "  { address = 0x04010001, stuck_at = 0 }]\n",
         0x04010001, 0},
        // Words 0x0400FF00 on have address bit 8 set: they land on 0x0400FE00 on.
        {"address line 8 stuck low", "[sdram]\nstuck_low_address_bits = 0x100\n", 0x0400FE05,
         0x9E3779B9u * 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t handle = open_with(c.toml);
        std::vector<std::uint32_t> written(kWords), block(kWords);
        for (std::uint32_t i = 0; i < kWords; ++i) written[i] = 0x9E3779B9u * i;
        ASSERT_EQ(KXL_writeRAM(handle, 0, kStart, written.data(), kWords * 4, 1), 0);
        ASSERT_EQ(KXL_readRAM(handle, 0, kStart, block.data(), kWords, 4), 0);
        for (std::uint32_t i = 0; i < kWords; ++i) ASSERT_EQ(block[i], KXL_peek(handle, 0, kStart + i)) << i;
        if (c.address) {
            EXPECT_EQ(KXL_peek(handle, 0, c.address), c.read);
        } else {
            EXPECT_EQ(block, written);
        }
        KXL_cleanup();
    }
}

// The first messages of the program for links 1 and 2 over each cable: a
// sound cable carries every word; one with data lines 0 and 1 crossed turns
// the walking one's first word 0x1 into 0x2; without a cable the program
// never sends.
TEST_F(ResourcesTest, LinkProgramSeesTheCableTheOperatorFitted) {
    const struct {
        const char* name;
        const char* toml;
        std::vector<std::uint32_t> first;  // the first messages; none: silent
    } cases[] = {
        {"sound cable", "", {0, 1, 2}},
        {"crossed cable", "[links]\ncrossed_cables = [\"1-2\"]\n", {DSP_ERROR_WORD, 0x1, 0x2}},
        {"crossed cable elsewhere", "[links]\ncrossed_cables = [\"1-3\"]\n", {0, 1, 2}},
        {"no cable", "[links]\nmissing_cables = [\"1-2\"]\n", {}},
    };
    const std::string program = (dir_ / "l1l2_300.ldr").string();
    write_file(program, "kxlsim-program l1l2_300\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t handle = open_with(c.toml);
        ASSERT_EQ(KXL_load(handle, 0, program.c_str(), 0, nullptr), 0);
        ASSERT_EQ(KXL_start(handle, -1), 0);
        std::vector<std::uint32_t> first;
        for (std::size_t i = 0; i < 3; ++i) {
            std::uint32_t word = 0;
            std::uint32_t size = sizeof word;
            ASSERT_EQ(KXL_getMsg(handle, 0, &word, &size, c.first.empty() ? 200 : 60000), 0);
            if (size == 0) break;
            first.push_back(word);
        }
        EXPECT_EQ(first, c.first);
        KXL_cleanup();
    }
}

}  // namespace
}  // namespace kxlsim::test
