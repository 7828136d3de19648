// The board's host-visible state: information record, identification data,
// DSP memory through the host port, DPRAM and its faults.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxlsim/dsp_memory_map.h"
#include "kxlsim/test_support.h"
#include "protocol/board_memory.h"
#include "protocol/kxl.h"

namespace kxlsim::test {
namespace {

class BoardTest : public SimTest {};

// Builds the word byte by byte, so the pointer needs no alignment and the host's byte order does
// not matter. The top byte is widened to unsigned first: as a promoted int, a value from 0x80 up
// would be shifted into the sign bit.
std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

TEST_F(BoardTest, InformationRecord) {
    const std::int32_t handle = open_with("[info]\nserial = 4711\nirq = 5\n");
    std::array<std::uint8_t, 280> info{};
    info[0] = 100;  // a record too small is refused
    EXPECT_LT(KXL_getInfo(handle, info.data()), 0);

    // The 0xEE fill makes a byte that the call leaves alone fail the zero check at the end. The
    // size goes back in afterwards, low byte first: 280 is 0x118, so 0x18 and then 0x01.
    info.fill(0xEE);
    info[0] = 280 & 0xFF;
    info[1] = 280 >> 8;
    info[2] = info[3] = 0;
    ASSERT_EQ(KXL_getInfo(handle, info.data()), 0);
    // Pairs of byte offset and expected word. 4711 and 5 come from the description above, the rest
    // from the defaults.
    const std::pair<std::size_t, std::uint32_t> expected[] = {
        {0, 280},          {8, 0x50650010}, {140, 4711},   {148, 2},          {152, 9},
        {232, 0xFEBFF000}, {236, 0xE801},   {240, 0xE401}, {244, 0xFE000000}, {264, 5},
    };
    std::array<bool, 280> set{};
    for (auto [offset, value] : expected) {
        EXPECT_EQ(le32(&info[offset]), value) << "offset " << offset;
        for (std::size_t i = 0; i < 4; ++i) set[offset + i] = true;
    }
    // What no expected word covers must have been cleared by the call.
    for (std::size_t i = 0; i < info.size(); ++i)
        if (!set[i]) {
            EXPECT_EQ(info[i], 0) << "byte " << i;
        }
}

struct Record {
    std::uint16_t tag, size;
    std::size_t start;
};

// Walks the chain by the record rule: the next record starts at
// start + 4 + size, or start + 5 + size after a 0x0610 record whose size is
// not 18; the walk ends at tag 0x0000.
std::vector<Record> walk(const std::array<std::uint8_t, 128>& data) {
    std::vector<Record> records;
    std::size_t start = 0;
    // A header takes four bytes, so the loop reads tag and size only while both lie inside the
    // data. A chain without an end record stops here too, also when a large size carries start far
    // past the array.
    while (start + 4 <= data.size()) {
        const Record r{le16(&data[start]), le16(&data[start + 2]), start};
        records.push_back(r);
        if (r.tag == 0x0000) break;
        // With size 18 the record at 0 is followed by one at 22; with size 20 the next would start
        // at 25.
        start += 4 + r.size + (r.tag == 0x0610 && r.size != 18 ? 1 : 0);
    }
    return records;
}

TEST_F(BoardTest, DefaultIdentificationChainCarriesTheClock) {
    const struct {
        const char* toml;
        std::uint16_t clock;
    } cases[] = {{"", 300},
                 {"[identification]\nclock_mhz = 250\n", 250},
                 {"[identification]\nclock_mhz = 0xFFFF\n", 0xFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toml);
        const std::int32_t handle = open_with(c.toml);
        std::array<std::uint8_t, 128> data{};
        ASSERT_EQ(KXL_puRead(handle, 1, 0, data.data(), 128), 0);
        const std::vector<Record> records = walk(data);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].tag, 0x0610);
        EXPECT_EQ(records[0].size, 18);
        EXPECT_EQ(records[1].tag, 0x5065);
        EXPECT_GE(records[1].size, 3);
        // The clock lies one byte into the record's contents, after the four header bytes. It ends
        // at content byte 3, hence the size check before this read.
        EXPECT_EQ(le16(&data[records[1].start + 5]), c.clock);
        EXPECT_EQ(records[2].tag, 0x0000);
        for (std::size_t i = records[2].start + 4; i < data.size(); ++i)
            EXPECT_EQ(data[i], 0xFF) << "erased byte " << i;
        KXL_cleanup();
    }
}

TEST_F(BoardTest, IdentificationReadBounds) {
    const std::int32_t handle = open_with("[identification]\ndata = [0x65, 0x50, 4, 0, 2, 0x2C, 0x01, 0]\n");
    std::uint8_t buf[128];
    // Offset 4 skips the record's header, so the four content bytes 2, 0x2C, 0x01, 0 come back as
    // 0x00012C02.
    ASSERT_EQ(KXL_puRead(handle, 1, 4, buf, 4), 0);
    EXPECT_EQ(le32(buf), 0x00012C02u);
    // 120 + 8 ends exactly at the 128 bytes; the 9-byte read below is one too long.
    ASSERT_EQ(KXL_puRead(handle, 1, 120, buf, 8), 0);
    EXPECT_EQ(le32(buf), 0xFFFFFFFFu) << "bytes past the given data read erased";
    EXPECT_LT(KXL_puRead(handle, 1, 120, buf, 9), 0);
    // In 32 bits 0xFFFFFFFF + 2 wraps round to 1, so a bounds check on the plain sum would let
    // this read pass.
    EXPECT_LT(KXL_puRead(handle, 1, 0xFFFFFFFFu, buf, 2), 0);
    EXPECT_LT(KXL_puRead(handle, 2, 0, buf, 4), 0);
}

TEST_F(BoardTest, DspMemoryThroughTheHostPort) {
    const std::int32_t handle = open_with("[sdram]\nwords = 0x10000\n");
    namespace map = dsp_map;
    // Words through peek/poke in each block and in SDRAM.
    for (std::uint32_t address :
         {INTERNAL_BLOCK0, INTERNAL_BLOCK1 + 0xFFFF, INTERNAL_BLOCK2 + 7, map::kSdramBase + 5}) {
        // The XOR gives each address a value of its own, so a word that landed at another address
        // of the list does not pass for the right one.
        EXPECT_EQ(KXL_poke(handle, 0, address, address ^ 0xA5A5A5A5u), 0);
        EXPECT_EQ(KXL_peek(handle, 0, address), address ^ 0xA5A5A5A5u);
    }
    // Past the fitted SDRAM the bus floats; nothing decodes between blocks.
    EXPECT_EQ(KXL_poke(handle, 0, map::kSdramBase + 0x10000, 1), 0);
    EXPECT_EQ(KXL_peek(handle, 0, map::kSdramBase + 0x10000), 0xFFFFFFFFu);
    EXPECT_LT(KXL_poke(handle, 0, INTERNAL_BLOCK0 + 0x10000, 1), 0);
    EXPECT_EQ(KXL_peek(handle, 0, PLD_VERSION_ADDRESS), 0x01020300u);

    // Bytes pack little-endian into words; a trailing partial word keeps its rest.
    const std::uint32_t at = INTERNAL_BLOCK1 + 0x100;
    const std::uint32_t before[2] = {0x11111111, 0x22222222};
    ASSERT_EQ(KXL_writeRAM(handle, 0, at, before, 2, 4), 0);
    // Six bytes fill the first word and the low half of the second, whose upper half must keep
    // 0x2222.
    const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(KXL_writeRAM(handle, 0, at, bytes, 6, 1), 0);
    std::uint32_t words[2] = {};
    ASSERT_EQ(KXL_readRAM(handle, 0, at, words, 2, 4), 0);
    EXPECT_EQ(words[0], 0x04030201u);
    EXPECT_EQ(words[1], 0x22220605u);
    std::uint8_t back[5] = {};
    // The address counts words even when the items are bytes: at + 1 starts at the fifth byte
    // written, giving 5, 6 and then the kept 0x22.
    ASSERT_EQ(KXL_readRAM(handle, 0, at + 1, back, 3, 1), 0);
    EXPECT_EQ(back[0], 5);
    EXPECT_EQ(back[2], 0x22);
    EXPECT_EQ(back[3], 0) << "nothing beyond the count is written";

    // Ranges that leave a block, and item sizes other than 1 and 4.
    std::vector<std::uint32_t> big(2);
    EXPECT_LT(KXL_readRAM(handle, 0, INTERNAL_BLOCK0 + 0xFFFF, big.data(), 2, 4), 0);
    // Five bytes need a second word, and the block has only one left at this address.
    EXPECT_LT(KXL_writeRAM(handle, 0, INTERNAL_BLOCK2 + 0xFFFF, bytes, 5, 1), 0);
    EXPECT_LT(KXL_readRAM(handle, 0, 0x200000, big.data(), 1, 4), 0);
    EXPECT_LT(KXL_readRAM(handle, 0, at, big.data(), 1, 2), 0);
}

struct DpramCase {
    const char* name;
    const char* toml;
    std::uint32_t write_at, read_at;
    std::uint32_t expected;  // the word read at read_at after writing 0x12345678 at write_at
};

const DpramCase kDpram[] = {
    {"healthy", "", 0x84, 0x84, 0x12345678},
    {"healthy: no alias", "", 0x84, 0x80, 0},
    {"bit 2 stuck low: 0x84 lands on 0x80", "[dpram]\nstuck_low_address_bits = 0x4\n", 0x84, 0x80,
     0x12345678},
    {"bit 2 stuck low: reading 0x84 reads 0x80", "[dpram]\nstuck_low_address_bits = 0x4\n", 0x80, 0x84,
     0x12345678},
    {"bit 10 stuck low: 0x480 lands on 0x80", "[dpram]\nstuck_low_address_bits = 0x400\n", 0x480, 0x80,
     0x12345678},
    {"absent: reads float high", "[dpram]\npresent = false\n", 0x84, 0x84, 0xFFFFFFFF},
};

TEST_F(BoardTest, DpramAndItsFaults) {
    for (const DpramCase& c : kDpram) {
        SCOPED_TRACE(c.name);
        const std::int32_t handle = open_with(c.toml);
        const std::uint32_t value = 0x12345678;
        ASSERT_EQ(KXL_writeDPRAM(handle, 0, c.write_at, &value, 4), 0);
        std::uint32_t read = 0;
        ASSERT_EQ(KXL_readDPRAM(handle, 0, c.read_at, &read, 4), 0);
        EXPECT_EQ(read, c.expected);
        KXL_cleanup();
    }
}

TEST_F(BoardTest, DpramBytesAndBounds) {
    const std::int32_t handle = open_with("");
    const std::uint32_t words[2] = {0xAAAAAAAA, 0xBBBBBBBB};
    // The last two words of the DPRAM: 2552 + 8 = 2560, the first offset refused below.
    ASSERT_EQ(KXL_writeDPRAM(handle, 0, 2552, words, 8), 0);
    const std::uint8_t bytes[3] = {1, 2, 3};
    // Offset 2555 is the top byte of the first word; 2556 and 2557 are the two low bytes of the
    // second. The other five bytes must keep their fill.
    ASSERT_EQ(KXL_writeDPRAM(handle, 0, 2555, bytes, 3), 0);  // across a word boundary
    std::uint32_t back[2] = {};
    ASSERT_EQ(KXL_readDPRAM(handle, 0, 2552, back, 8), 0);
    EXPECT_EQ(back[0], 0x01AAAAAAu);
    EXPECT_EQ(back[1], 0xBBBB0302u);
    EXPECT_LT(KXL_readDPRAM(handle, 0, 2557, back, 4), 0);
    EXPECT_LT(KXL_writeDPRAM(handle, 0, 2560, bytes, 1), 0);
    EXPECT_LT(KXL_readDPRAM(handle, 0, 0xFFFFFFFFu, back, 2), 0);
}

}  // namespace
}  // namespace kxlsim::test
