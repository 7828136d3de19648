// Helpers for the simulator's tests.  The driver library keeps process-wide
// state, so every test starts from a clean environment (no KXLSIM_BOARD, no
// KXLSIM_TRACE) and ends with KXL_cleanup.
#ifndef KXLSIM_TEST_SUPPORT_H
#define KXLSIM_TEST_SUPPORT_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "protocol/csdram_words.h"

namespace kxlsim::test {

void write_file(const std::filesystem::path& path, const std::string& text);
std::string read_file(const std::filesystem::path& path);

class SimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the description to board.toml, points KXLSIM_BOARD at it and
    // calls KXL_init; returns its status.
    std::int32_t init_with(const std::string& toml);
    // init_with(toml) and KXL_open(0, 0, 0); fails the test on error.
    std::int32_t open_with(const std::string& toml);

    // Writes a csdram program file into the temporary directory; its path.
    std::string csdram_ldr();

    using Report = std::array<std::uint32_t, CSDRAM_REPORT_WORDS>;
    // Loads and starts csdram.ldr, waits for its signal and message.
    std::optional<Report> run_csdram(std::int32_t handle);

    std::filesystem::path dir_;
};

}  // namespace kxlsim::test

#endif  // KXLSIM_TEST_SUPPORT_H
