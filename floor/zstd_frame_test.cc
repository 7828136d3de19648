// A frame gives back its bytes exactly, whatever they are; a damaged
// frame is refused, never read as other bytes.
#include "floor/zstd_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shopfloor::DamagedFrame;
using shopfloor::framed;
using shopfloor::unframed;

std::string every_byte() {
    std::string s;
    for (int round = 0; round < 3; ++round)
        for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
    return s;
}

TEST(ZstdFrame, GivesBackItsBytes) {
    std::string log;  // a log's kind of bytes: the same lines, a few numbers apart
    for (int i = 0; i < 2000; ++i) log += "\xcf\xee\xf0\xf2 " + std::to_string(i * 37 % 1000) + " \xce\xca\r\n";
    // The longest a log may be, of one byte: the most a frame's bytes hold.
    const std::string same(16u << 20, 'x');
    for (const std::string& bytes : {std::string(), std::string(1, '\0'), every_byte(), log, same}) {
        const std::string frame = framed(bytes);
        EXPECT_EQ(unframed(frame), bytes);
    }
    EXPECT_LT(framed(log).size(), log.size() / 4);
}

TEST(ZstdFrame, ADamagedFrameIsRefused) {
    const std::string frame = framed(every_byte());
    std::string flipped = frame;
    flipped[flipped.size() / 2] ^= 0x5a;
    // The header's descriptor damaged to say an 8-byte size: the blocks'
    // first bytes are read as that size, far more than the frame can hold.
    std::string huge = frame;
    huge[4] = static_cast<char>(huge[4] | 0xC0);
    for (const std::string& bad : {std::string(), std::string("not a frame"),
                                   frame.substr(0, frame.size() - 4), flipped, frame + "more", huge}) {
        EXPECT_THROW(unframed(bad), DamagedFrame) << bad.size();
    }
}

}  // namespace
