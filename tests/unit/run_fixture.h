// What a unit test of the test sequence sets up before it calls a test of
// host/ or onboard/: a fresh working directory with the DSP program folder
// and, once written, the logs (screen.log and protocol.log), the session of
// the open board (handle kHandle, its three test buffers, no clock and no
// SDRAM yet), and the operator's keys.  The driver library is the test's
// FakeDriver (tests/unit/fake_driver.h).
#ifndef TESTS_UNIT_RUN_FIXTURE_H
#define TESTS_UNIT_RUN_FIXTURE_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "access/session.h"
#include "output/report.h"

class RunFixture : public ::testing::Test {
protected:
    static constexpr int32_t kHandle = 1;

    // The open board handed to the test under test.
    Session session;

    void SetUp() override;
    void TearDown() override;

    // Standard input from now on: these keys, then its end (a key awaited
    // after them aborts the run, ending the process).  No keys until given.
    void giveKeys(const std::string& keys);

    static std::string screenLog();
    static std::string protocolLog();
    // Both logs removed, for the next case of a table.
    static void removeLogs();
    // Runs `step` with the console (standard output) taken into the text
    // returned, as UTF-8.
    static std::string console(const std::function<void()>& step);

private:
    std::filesystem::path dir_, previous_;
    int stdin_ = -1;
    uint32_t tx_[kTestBufferWords] = {}, rx_[kTestBufferWords] = {}, aux_[kTestBufferWords] = {};
};

#endif
