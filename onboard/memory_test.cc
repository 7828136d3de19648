// A memory pass over other counts than the section's 0x10000 words, on the
// simulated board: a count of 4096 or less is one block of that many words;
// above 4096 only whole blocks of 4096 are tested.
#include "onboard/memory.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "protocol/kxl.h"
#include "access/session.h"
#include "output/report.h"

namespace {

namespace fs = std::filesystem;

class MemoryPass : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ktr620-memory-pass-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        previous_ = fs::current_path();
        fs::current_path(dir_);
        std::ofstream("board.toml") << "[internal]\nstuck_cells = [\n"
                                       "  { address = 0x080063, stuck_at = 0 },\n"   // word 99
                                       "  { address = 0x080064, stuck_at = 0 },\n"   // word 100
                                       "  { address = 0x080FFF, stuck_at = 0 },\n"   // word 4095
                                       "  { address = 0x081194, stuck_at = 0 },\n"   // word 4500
                                       "]\n";
        setenv("KXLSIM_BOARD", "board.toml", 1);
        unsetenv("KXLSIM_TRACE");
        ASSERT_EQ(KXL_init(0, 0), 0);
        handle_ = KXL_open(1, 0, 0);
        ASSERT_GT(handle_, 0);
        txBuf = tx_;
        rxBuf = rx_;
        auxBuf = aux_;
        std::snprintf(screenLogName, sizeof screenLogName, "screen.log");
        std::snprintf(protocolLogName, sizeof protocolLogName, "protocol.log");
        // The operator's keys for the prompts.
        int keys[2];
        ASSERT_EQ(pipe(keys), 0);
        ASSERT_EQ(write(keys[1], "kkkk", 4), 4);
        close(keys[1]);
        stdin_ = dup(STDIN_FILENO);
        dup2(keys[0], STDIN_FILENO);
        close(keys[0]);
    }

    void TearDown() override {
        dup2(stdin_, STDIN_FILENO);
        close(stdin_);
        KXL_cleanup();
        unsetenv("KXLSIM_BOARD");
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    static std::string screenLog() {
        std::ifstream in("screen.log", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_, previous_;
    int32_t handle_ = 0;
    int stdin_ = -1;
    uint32_t tx_[kTestBufferWords], rx_[kTestBufferWords], aux_[kTestBufferWords];
};

// The words' lines hold no Cyrillic: compare them as they are.
const char kFailedWord99[] = "\n00080063: ";   // running 0: word 99 of the only block
const char kFailedWord4095[] = "\n00080FFF: "; // running 1: word 4095 of block 0

TEST_F(MemoryPass, CountOf4096OrLessIsOneBlockOfThatManyWords) {
    const int32_t failingBlocks = runningZeroTest(100, handle_, 0x80000);
    const std::string log = screenLog();
    EXPECT_NE(log.find(kFailedWord99), std::string::npos) << log;
    EXPECT_EQ(log.find("\n00080064: "), std::string::npos) << "word 100 is beyond the count";
    EXPECT_EQ(failingBlocks, 1);
}

TEST_F(MemoryPass, WordsAfterTheLastWholeBlockAreNotTested) {
    const int32_t failingBlocks = runningOneTest(5000, handle_, 0x80000);
    const std::string log = screenLog();
    EXPECT_NE(log.find(kFailedWord4095), std::string::npos) << log;
    EXPECT_EQ(log.find("\n00081194: "), std::string::npos) << "word 4500 is beyond the last whole block";
    EXPECT_EQ(failingBlocks, 1) << "one failing block, holding words 99, 100 and 4095";
}

}  // namespace
