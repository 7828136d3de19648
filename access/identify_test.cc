/*
 * Runs findIdRecord over buffers put together by hand, each a fill byte with a few headers written
 * over it. The offsets in the table are the sums the walk must reach, with the edge cases around
 * 252, the last place where a 4-byte header fits into 256 bytes.
 */
#include "access/identify.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Bytes written into the identification buffer at an offset.
struct Bytes {
    int offset;
    std::vector<uint8_t> bytes;
};

// A record header: 16-bit little-endian tag and size.
std::vector<uint8_t> header(uint16_t tag, uint16_t size) {
    // Only the header is made. The data bytes it announces keep the buffer's fill, as the walk
    // steps over them unread.
    return {static_cast<uint8_t>(tag & 0xFF), static_cast<uint8_t>(tag >> 8),
            static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size >> 8)};
}

// A tag alone, for the last few bytes where no whole header fits.
std::vector<uint8_t> tagOnly(uint16_t tag) {
    // At 253 a whole header would end at 257 and fail the bounds check of the test; the two tag
    // bytes end at 255.
    return {static_cast<uint8_t>(tag & 0xFF), static_cast<uint8_t>(tag >> 8)};
}

// In the chain the records start at 0, 6, 28 and 33: 4 + 2, then 4 + 18, then 4 + 0 + 1 for the
// 0x0610 record of size 0. The second 0x5065 record at 44 must not be returned.
TEST(IdentificationRecords, WalkFindsTheFirstRecordWithTheTag) {
    const struct {
        const char* what;
        // A fill of 0 reads as records of tag 0 and size 0; a fill of 0xFF as size 65535, which
        // leaves the buffer in one step.
        uint8_t fill;
        std::vector<Bytes> writes;
        uint16_t tag;
        int expected;
    } cases[] = {
        {"0x0610 not of size 18 takes one byte more",
         0,
         {{0, header(0x0610, 3)}, {8, header(0x5065, 7)}},
         0x5065,
         8},
        {"0x0610 of size 18 is plain", 0, {{0, header(0x0610, 18)}, {22, header(0x5065, 7)}}, 0x5065, 22},
        {"other record", 0, {{0, header(0x1234, 3)}, {7, header(0x5065, 7)}}, 0x5065, 7},
        {"chain of several records",
         0,
         {{0, header(0x1234, 2)},
          {6, header(0x0610, 18)},
          {28, header(0x0610, 0)},
          {33, header(0x5065, 7)},
          {44, header(0x5065, 7)}},
         0x5065,
         33},
        {"size is little-endian", 0, {{0, header(0x1234, 0x0080)}, {0x84, header(0x5065, 7)}}, 0x5065, 0x84},
        {"match at offset 0 needs no size", 0xFF, {{0, tagOnly(0x5065)}}, 0x5065, 0},
        {"0x0610 itself", 0, {{0, header(0x1234, 1)}, {5, header(0x0610, 3)}}, 0x0610, 5},
        {"buffer of zeros: empty records up to the end", 0x00, {}, 0x5065, -1},
        {"buffer of 0xFF: the size leaves the buffer", 0xFF, {}, 0x5065, -1},
        {"last header that fits starts at 252",
         0,
         {{0, header(0x1234, 248)}, {252, header(0x5065, 0)}},
         0x5065,
         252},
        {"a header at 253 does not fit", 0, {{0, header(0x1234, 249)}, {253, tagOnly(0x5065)}}, 0x5065, -1},
        {"0x0610 extra byte leads to the last header at 252",
         0,
         {{0, header(0x0610, 247)}, {252, header(0x5065, 0)}},
         0x5065,
         252},
        {"record beyond the buffer", 0, {{0, header(0x1234, 0x0100)}}, 0x0000, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly the buffer's size on the heap, so that a read past its end
        // is caught by AddressSanitizer.
        const auto data = std::make_unique<uint8_t[]>(kIdBufferBytes);
        std::memset(data.get(), c.fill, kIdBufferBytes);
        for (const Bytes& w : c.writes) {
            // Stops a mistaken row before memcpy writes past the heap block.
            ASSERT_LE(w.offset + static_cast<int>(w.bytes.size()), kIdBufferBytes);
            std::memcpy(data.get() + w.offset, w.bytes.data(), w.bytes.size());
        }
        EXPECT_EQ(findIdRecord(data.get(), c.tag), c.expected);
    }
}

}  // namespace
