/*
 * Feeds libraryBits with file heads made in memory, so no library file is needed. The rows cover
 * both formats in both widths and heads that must give 0.
 */
#include "access/library_header.h"

#include <gtest/gtest.h>

namespace kxl {
namespace {

// A PE file's first bytes: "MZ", e_lfanew, "PE\0\0", a file header, the
// optional header's magic.
std::string peHead(uint16_t magic, uint32_t peOffset = 0x80) {
    std::string head(0x200, '\0');
    head[0] = 'M';
    head[1] = 'Z';
    // The offset is stored low byte first, as littleEndian reads it back.
    for (int i = 0; i < 4; ++i) head[0x3C + i] = static_cast<char>(peOffset >> (8 * i));
    // The 26 bytes are the signature, the file header and the magic: 4 + 20 + 2. For an offset of
    // 0x1000, past these 0x200 bytes, only the offset itself is written.
    if (peOffset + 26 <= head.size()) {
        // The length is given because the literal would otherwise end at its first zero byte.
        head.replace(peOffset, 4, std::string("PE\0\0", 4));
        head[peOffset + 24] = static_cast<char>(magic & 0xFF);
        head[peOffset + 25] = static_cast<char>(magic >> 8);
    }
    return head;
}

TEST(LibraryHeader, TableOfHeads) {
    const struct {
        const char* what;
        std::string head;
        int bits;
    } cases[] = {
        {"PE32", peHead(0x10B), 32},
        {"PE32+", peHead(0x20B), 64},
        {"PE of another magic", peHead(0x107), 0},
        {"e_lfanew past the bytes read", peHead(0x10B, 0x1000), 0},
        {"MZ without PE", std::string("MZ") + std::string(0x100, '\0'), 0},
        {"ELF 32-bit",
         std::string("\x7F"
                     "ELF\x01\x01\x01",
                     7) +
             std::string(50, '\0'),
         32},
        {"ELF 64-bit",
         std::string("\x7F"
                     "ELF\x02\x01\x01",
                     7) +
             std::string(50, '\0'),
         64},
        {"a text file", "not a library\n", 0},
        {"nothing", "", 0},
        {"a cut header", "MZ", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(libraryBits(c.head), c.bits) << c.what;
}

}  // namespace
}  // namespace kxl
