// The host stream test's display of the last filled block, on the fake
// driver: the library fills the block table and reports the stream's
// state; a block number that names no block of the table is shown as
// such, and no block is read then.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "access/board_test_functions.h"
#include "protocol/kxl.h"
#include "tests/unit/fake_driver.h"
#include "tests/unit/run_fixture.h"

namespace {

constexpr uint32_t kTableEntries = 128;  // the utility's block table
constexpr uint32_t kNoEntry = UINT32_MAX;

class HostStream : public RunFixture {};

TEST_F(HostStream, ABlockNumberOutsideTheBufferIsShownAsSuch) {
    const struct {
        const char* what;
        uint32_t blockCount;  // as the library leaves it in the set-up
        uint32_t emptyEntry;  // a table entry the library leaves empty
        uint32_t lastBlock;   // as the state reports it
        bool shown;           // the block's first words are shown
    } cases[] = {
        {"the first block", 16, kNoEntry, 0, true},
        {"the last block", 16, kNoEntry, 15, true},
        {"one past the last block", 16, kNoEntry, 16, false},
        {"far outside", 16, kNoEntry, 0xFFFFFFFF, false},
        {"more blocks than the table holds: its last entry", 200, kNoEntry, 127, true},
        {"more blocks than the table holds: one past the table", 200, kNoEntry, 128, false},
        {"an entry the library left empty", 16, 3, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Block i begins with the words 0xB0000 + 16 * i + 0, 1, 2.
        std::vector<std::array<uint32_t, 3>> blocks(c.blockCount);
        for (uint32_t i = 0; i < c.blockCount; ++i)
            for (uint32_t w = 0; w < 3; ++w) blocks[i][w] = 0xB0000 + 16 * i + w;

        FakeDriver fake;
        fake.reply("ctrl", [&c, &blocks](const FakeCall& call, void* arg) -> std::optional<FakeAnswer> {
            if (call.args[2] == KXLctrl_STREAM_CBUF_ALLOC) {
                auto* setup = static_cast<KXL_StreamSetup*>(arg);
                setup->blockCount = c.blockCount;
                for (uint32_t i = 0; i < std::min(c.blockCount, kTableEntries); ++i)
                    setup->blockTable[i] = i == c.emptyEntry ? nullptr : blocks[i].data();
            } else if (call.args[2] == KXLctrl_STREAM_CBUF_STATE) {
                auto* state = static_cast<KXL_StreamState*>(arg);
                state->lastBlock = c.lastBlock;
                state->filledBlocks = 5;
                state->state = 1;
            }
            return status(0);
        });
        TestResult result = TestResult::fatal();
        const std::string console =
            RunFixture::console([&result, this] { result = hostStreamTest(session); });
        EXPECT_EQ(result.outcome, Outcome::Passed);

        char stateLine[48];
        std::snprintf(stateLine, sizeof stateLine, "0x%X, 0x5, 0x1 [", c.lastBlock);
        EXPECT_NE(console.find(stateLine), std::string::npos) << "the state is shown in any case";
        if (c.shown) {
            const uint32_t first = 0xB0000 + 16 * c.lastBlock;
            char words[48];
            std::snprintf(words, sizeof words, "[0x%X,0x%X,0x%X]", first, first + 1, first + 2);
            EXPECT_NE(console.find(words), std::string::npos) << console.substr(0, 200);
        } else {
            EXPECT_EQ(console.find("[0x"), std::string::npos) << console.substr(0, 200);
        }
    }
}

}  // namespace
