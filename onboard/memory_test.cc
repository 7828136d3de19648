// A memory pass over other counts than the section's 0x10000 words, on the
// fake driver: a count of 4096 or less is one block of that many words;
// above 4096 only whole blocks of 4096 are tested.
#include "onboard/memory.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/fake_driver.h"
#include "tests/unit/run_fixture.h"

namespace {

// Internal memory with words 99, 100, 4095 and 4500 of block 1 stuck at 0.
class MemoryPass : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        for (const uint32_t address : {0x080063u, 0x080064u, 0x080FFFu, 0x081194u}) stickAt0(address);
        giveKeys("kkkk");  // the operator's keys for the prompts
    }

    void stickAt0(uint32_t address) { fake_.ram.stick(4ull * address, 0); }

    FakeDriver fake_;
};

// The words' lines hold no Cyrillic: compare them as they are.
const char kFailedWord99[] = "\n00080063: ";    // running 0: word 99 of the only block
const char kFailedWord4095[] = "\n00080FFF: ";  // running 1: word 4095 of block 0

TEST_F(MemoryPass, CountOf4096OrLessIsOneBlockOfThatManyWords) {
    const int32_t failingBlocks = runningZeroTest(100, session, 0x80000);
    const std::string log = screenLog();
    EXPECT_NE(log.find(kFailedWord99), std::string::npos) << log;
    EXPECT_EQ(log.find("\n00080064: "), std::string::npos) << "word 100 is beyond the count";
    EXPECT_EQ(failingBlocks, 1);
}

TEST_F(MemoryPass, WordsAfterTheLastWholeBlockAreNotTested) {
    const int32_t failingBlocks = runningOneTest(5000, session, 0x80000);
    const std::string log = screenLog();
    EXPECT_NE(log.find(kFailedWord4095), std::string::npos) << log;
    EXPECT_EQ(log.find("\n00081194: "), std::string::npos) << "word 4500 is beyond the last whole block";
    EXPECT_EQ(failingBlocks, 1) << "one failing block, holding words 99, 100 and 4095";
}

// The blocks a pass writes, reads back and overwrites with the complement.
TEST_F(MemoryPass, BlocksOfACount) {
    const struct {
        int32_t count;
        std::vector<std::string> calls;
    } cases[] = {
        {1,
         {"writeRAM(1, 0, 0x100000, 1, 4)", "readRAM(1, 0, 0x100000, 1, 4)",
          "writeRAM(1, 0, 0x100000, 1, 4)"}},
        {4096,
         {"writeRAM(1, 0, 0x100000, 4096, 4)", "readRAM(1, 0, 0x100000, 4096, 4)",
          "writeRAM(1, 0, 0x100000, 4096, 4)"}},
        {4097,
         {"writeRAM(1, 0, 0x100000, 4096, 4)", "readRAM(1, 0, 0x100000, 4096, 4)",
          "writeRAM(1, 0, 0x100000, 4096, 4)"}},
        {8192,
         {"writeRAM(1, 0, 0x100000, 4096, 4)", "writeRAM(1, 0, 0x101000, 4096, 4)",
          "readRAM(1, 0, 0x100000, 4096, 4)", "writeRAM(1, 0, 0x100000, 4096, 4)",
          "readRAM(1, 0, 0x101000, 4096, 4)", "writeRAM(1, 0, 0x101000, 4096, 4)"}},
        {12287,
         {"writeRAM(1, 0, 0x100000, 4096, 4)", "writeRAM(1, 0, 0x101000, 4096, 4)",
          "readRAM(1, 0, 0x100000, 4096, 4)", "writeRAM(1, 0, 0x100000, 4096, 4)",
          "readRAM(1, 0, 0x101000, 4096, 4)", "writeRAM(1, 0, 0x101000, 4096, 4)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        FakeDriver fake;  // sound memory
        EXPECT_EQ(fillTest(c.count, session, 0x100000, 0x55555555), 0);
        EXPECT_EQ(fake.runs(), c.calls);
    }
}

// A failing block lists its first kMismatchLinesPerBlock differing words,
// in index order, then waits for a key; ESC ends the pass there.
TEST_F(MemoryPass, AFailingBlockListsItsFirstDifferingWords) {
    for (uint32_t word = 200; word < 220; ++word) stickAt0(0x81000 + word);  // block 1
    giveKeys("k\x1b");
    const int32_t failingBlocks = fillTest(4 * 4096, session, 0x80000, 0xAAAAAAAA);

    const std::string log = screenLog();
    std::vector<std::string> listed;
    for (std::size_t at = log.find("\n0008"); at != std::string::npos; at = log.find("\n0008", at + 1))
        listed.push_back(log.substr(at + 1, 8));
    std::vector<std::string> expected = {"00080063", "00080064", "00080FFF"};  // block 0
    for (uint32_t word = 200; word < 200 + kMismatchLinesPerBlock; ++word) {
        char address[9];
        std::snprintf(address, sizeof address, "%08X", 0x81000 + word);
        expected.push_back(address);
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(failingBlocks, 2);
    EXPECT_EQ(fake_.callsTo("readRAM"), (std::vector<std::string>{"readRAM(1, 0, 0x80000, 4096, 4)",
                                                                  "readRAM(1, 0, 0x81000, 4096, 4)"}))
        << "ESC after block 1 ends the pass: blocks 2 and 3 are not read";
}

}  // namespace
