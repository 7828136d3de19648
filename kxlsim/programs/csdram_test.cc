// csdram.ldr through the C API: SDRAM probe, SDRCON, the timed transfer;
// program loading and a DSP that hangs.
#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "kxlsim/test_support.h"
#include "protocol/csdram_words.h"
#include "protocol/kxl.h"

namespace kxlsim::test {
namespace {

class CsdramTest : public SimTest {};

// The probe finds any size; the timed transfer still moves 8,000,000 bytes,
// charged at the default 400 Mbytes/s and 300 MHz: 6,000,000 cycles.
TEST_F(CsdramTest, FindsTheFittedSdram) {
    // 0 stands for a board with no SDRAM, 0xFFFF and 0x10000 sit on either side of a size step,
    // and 0x123457 is no power of two, so a probe that only tried doubled sizes would fail here.
    for (std::uint32_t words : {0x0u, 0xFFFFu, 0x10000u, 0x123457u, 0x400000u}) {
        SCOPED_TRACE(words);
        const std::int32_t handle = open_with("[sdram]\nwords = " + std::to_string(words) + "\n");
        const auto report = run_csdram(handle);
        ASSERT_TRUE(report);
        EXPECT_EQ((*report)[CSDRAM_SIZE_WORD], words);
        EXPECT_EQ((*report)[CSDRAM_SDRCON_WORD], 0x7A93u);
        // The count does not depend on the size. With 0 words the transfer wraps within one
        // largest DMA chunk instead, and so still moves all 2,000,000 words.
        EXPECT_EQ((*report)[CSDRAM_CYCLES_WORD], 6000000u);
        EXPECT_EQ((*report)[CSDRAM_SPARE_WORD], 0u);
        KXL_cleanup();
    }
}

// Expected cycles are bytes * clock / rate: 8,000,000 * 300 / 2400 and 8,000,000 * 250 / 2000 both
// give 1,000,000. A 250 MHz case that wrongly ran at 300 MHz would give 1,200,000, so a clock
// setting that is ignored shows up.
TEST_F(CsdramTest, CyclesFollowClockAndRate) {
    const struct {
        const char* name;
        const char* toml;
        std::uint32_t cycles;
    } cases[] = {
        {"300 MHz, 2400 Mbytes/s", "[sdram]\nrate_mbps = 2400\nsdrcon = 0x1234\n", 1000000},
        {"250 MHz from dsp.clock_mhz, 2000 Mbytes/s", "[sdram]\nrate_mbps = 2000.0\n[dsp]\nclock_mhz = 250\n",
         1000000},
        // A 0x0610 record of size 5 takes one byte more before the 0x5065 record.
        {"250 MHz from identification data after a short 0x0610 record",
         "[sdram]\nrate_mbps = 2000\n[identification]\n"
         "data = [0x10, 0x06, 5, 0, 1, 2, 3, 4, 5, 0xEE, 0x65, 0x50, 4, 0, 2, 0xFA, 0x00, 0, 0, 0]\n",
         1000000},
        {"identification data without a 0x5065 record: 300 MHz",
         "[sdram]\nrate_mbps = 2400\n[identification]\ndata = [0x10, 0x06, 18, 0]\n", 1000000},
        {"slow SDRAM", "[sdram]\nrate_mbps = 120.5\n", 19917012},  // round(8e6 * 300 / 120.5)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t handle = open_with(c.toml);
        const auto report = run_csdram(handle);
        ASSERT_TRUE(report);
        EXPECT_EQ((*report)[CSDRAM_CYCLES_WORD], c.cycles);
        KXL_cleanup();
    }
}

TEST_F(CsdramTest, ShippedProgramFileLoadsFromTheCurrentDirectory) {
    std::filesystem::copy_file(std::string(KXLSIM_SOURCE_ROOT) + "/dsp_app/csdram.ldr", dir_ / "csdram.ldr");
    const auto cwd = std::filesystem::current_path();
    // The current directory belongs to the whole process, so it is saved first and put back on the
    // last line. The checks in between are EXPECTs, which carry on after a failure and so still
    // reach that line; an ASSERT would return early and leave later tests in this directory.
    std::filesystem::current_path(dir_);
    const std::int32_t handle = open_with("[sdram]\nsdrcon = 0x4321\n");
    EXPECT_EQ(KXL_load(handle, 0, "csdram.ldr", 0, nullptr), 0);
    EXPECT_EQ(KXL_start(handle, 0), 0);
    std::uint32_t counter = 0;
    // The program raises its signal before it sends the report, so the test waits for them in that
    // order.
    EXPECT_EQ(KXL_signalGrab(handle, 0, 0, &counter, 60000), 0);
    EXPECT_EQ(counter, 1u);
    Report report{};
    std::uint32_t size = 64;  // more room than the message needs
    EXPECT_EQ(KXL_getMsg(handle, 0, report.data(), &size, 60000), 0);
    // KXL_getMsg replaces the room offered with the length received: four report words of 4 bytes.
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(report[CSDRAM_SDRCON_WORD], 0x4321u);
    std::filesystem::current_path(cwd);
}

TEST_F(CsdramTest, LoadRefusesWhatIsNoProgramFile) {
    write_file(dir_ / "empty.ldr", "");
    write_file(dir_ / "fft.ldr", "kxlsim-program fft9000\n");
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the E
    // of ELF would join \x7F. The length counts the six bytes 7F, E, L, F, 02 and 01.
    write_file(dir_ / "binary.ldr", std::string("\x7F"
                                                "ELF\x02\x01",
                                                6));
    // Five different ways to fail: a path that does not exist, a directory, an empty file, a
    // well-formed line naming an unknown program, and binary data.
    const std::string cases[] = {(dir_ / "missing.ldr").string(), dir_.string(),
                                 (dir_ / "empty.ldr").string(), (dir_ / "fft.ldr").string(),
                                 (dir_ / "binary.ldr").string()};
    const std::int32_t handle = open_with("");
    for (const std::string& file : cases) {
        SCOPED_TRACE(file);
        // A good program goes in first, so that the refused KXL_start below proves the failed load
        // removed it. On an empty DSP that check would pass without proving anything.
        ASSERT_EQ(KXL_load(handle, 0, csdram_ldr().c_str(), 0, nullptr), 0);
        ::testing::internal::CaptureStderr();
        EXPECT_LT(KXL_load(handle, 0, file.c_str(), 0, nullptr), 0);
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("kxlsim: KXL_load: "), std::string::npos) << message;
        EXPECT_NE(message.find(file), std::string::npos) << message;
        EXPECT_LT(KXL_start(handle, 0), 0) << "a failed load leaves nothing loaded";
    }
}

// A DSP that hangs on a program never signals and never sends, yet reset,
// load and close still stop it.
TEST_F(CsdramTest, HungProgramStopsOnResetLoadAndClose) {
    const std::int32_t handle = open_with("[dsp]\nhung_programs = [\"csdram.ldr\"]\n");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // In round 2 this load is itself a check, as it has to replace the program still hanging
        // from round 1. Round 1 loads after a reset.
        ASSERT_EQ(KXL_load(handle, 0, csdram_ldr().c_str(), 0, nullptr), 0);
        ASSERT_EQ(KXL_start(handle, 0), 0);
        EXPECT_LT(KXL_signalGrab(handle, 0, 0, nullptr, 0), 0);
        std::uint8_t buf[16];
        std::uint32_t size = sizeof buf;
        // With nothing to deliver, KXL_getMsg still succeeds and reports a size of 0, whereas
        // KXL_signalGrab above fails, so the two results are tested differently.
        EXPECT_EQ(KXL_getMsg(handle, 0, buf, &size, 0), 0);
        EXPECT_EQ(size, 0u) << "no message within the time-out";
        if (round == 0) {
            EXPECT_EQ(KXL_reset(handle, 0), 0);
        }
        // round 1: the next KXL_load replaces it; round 2: KXL_close below.
    }
    EXPECT_EQ(KXL_close(handle), 0);
    // A closed handle must be refused.
    EXPECT_LT(KXL_start(handle, 0), 0);
}

TEST_F(CsdramTest, ResetKeepsTheProgramForAnotherStart) {
    const std::int32_t handle = open_with("");
    EXPECT_LT(KXL_start(handle, 0), 0) << "nothing loaded yet";
    ASSERT_TRUE(run_csdram(handle));
    // The run above has already accounted for signal 1. The reset clears neither the loaded
    // program nor the signal count, so the second start needs no load and its signal is number 2.
    EXPECT_EQ(KXL_reset(handle, 0), 0);
    EXPECT_EQ(KXL_start(handle, 0), 0);
    std::uint32_t counter = 0;
    EXPECT_EQ(KXL_signalGrab(handle, 0, 0, &counter, 60000), 0);
    EXPECT_EQ(counter, 2u) << "signals are counted since the board was opened";
}

}  // namespace
}  // namespace kxlsim::test
