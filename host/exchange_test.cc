// The host data exchange test's decisions and mismatch lists, on the fake
// driver.  A data error ends the process, so each such case runs in a child
// process and its logs are read afterwards.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "access/board_test_functions.h"
#include "tests/unit/fake_driver.h"
#include "tests/unit/run_fixture.h"

namespace {

constexpr uint32_t kTestAddress = 0x80000;   // the host port tests' DSP word address
constexpr uint32_t kStuckWord = 0xFFFFFFFF;  // what a faulty word reads; the test writes word i as i

// The mismatch lines of a log, "<index>: <written> != <read>" (or "-"),
// from the lines "\n<index>. #<text>:  <written> != <read>".
std::vector<std::string> listedWords(const std::string& log) {
    std::vector<std::string> listed;
    for (std::size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) {
        const std::size_t end = std::min(log.find('\n', at + 1), log.size());
        const std::string line = log.substr(at + 1, end - at - 1);
        const std::size_t digits = line.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string::npos || line.compare(digits, 3, ". #") != 0) continue;
        const std::size_t values = line.find_first_not_of(' ', line.rfind(':') + 1);
        listed.push_back(line.substr(0, digits) + ": " + line.substr(values));
    }
    return listed;
}

std::string line(uint32_t index, const char* separator) {
    char text[48];
    std::snprintf(text, sizeof text, "%u: %08X %s %08X", index, index, separator, kStuckWord);
    return text;
}

class HostExchange : public RunFixture {};

// Every word that differs is listed from index 0 up, until one above 16
// has been listed: in the block through the host port, and in the DPRAM,
// where word 8 is listed though it does not decide.  A data error is fatal.
TEST_F(HostExchange, AMismatchListStopsAfterTheFirstIndexAbove16) {
    const struct {
        const char* what;
        std::vector<uint32_t> blockWords;  // faulty words of the block at kTestAddress
        std::vector<uint32_t> dpramWords;  // faulty DPRAM words (byte offset 4 * k)
        std::vector<uint32_t> listed;
    } cases[] = {
        {"block: one word", {3}, {}, {3}},
        {"block: indexes up to 16 are all listed", {1, 2, 15, 16}, {}, {1, 2, 15, 16}},
        {"block: 17 is listed, 18 not", {16, 17, 18}, {}, {16, 17}},
        {"block: a first index above 16 is the only one listed", {40, 41, 4095}, {}, {40}},
        {"block: the last word", {4095}, {}, {4095}},
        {"DPRAM: word 8 is listed with the word that decides", {}, {8, 9}, {8, 9}},
        {"DPRAM: the list stops after 20", {}, {2, 8, 20, 30}, {2, 8, 20}},
        {"DPRAM: the last word", {}, {127}, {127}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeLogs();
        FakeDriver fake;
        for (const uint32_t word : c.blockWords) fake.ram.stick(4ull * (kTestAddress + word), kStuckWord);
        for (const uint32_t word : c.dpramWords) fake.dpram.stick(4ull * word, kStuckWord);
        EXPECT_EQ(hostExchangeTest(session).outcome, Outcome::Fatal);

        std::vector<std::string> expected;
        for (const uint32_t index : c.listed)
            expected.push_back(line(index, c.dpramWords.empty() ? "!=" : "-"));
        EXPECT_EQ(listedWords(protocolLog()), expected);
        EXPECT_EQ(listedWords(screenLog()), expected);
    }
}

// DPRAM word 8 alone differing is no error: the hundred passes all run and
// the test goes on to the rate measurements (here ended by a program that
// does not load).  Were it decided upon, the outcome would be fatal after
// listing it.
TEST_F(HostExchange, DpramWord8IsReadButNotDecidedUpon) {
    FakeDriver fake;
    fake.dpram.stick(4 * 8, kStuckWord);
    fake.queue("load", {status(-1)});
    const TestResult result = hostExchangeTest(session);
    EXPECT_EQ(result.outcome, Outcome::Failed) << "the first FIFO program does not load";
    EXPECT_EQ(result.errors, 0);

    EXPECT_EQ(listedWords(protocolLog()), std::vector<std::string>{});
    int writes = 0, reads = 0, word8Reads = 0;
    for (const FakeCall& call : fake.calls()) {
        const bool oneWord = call.args.size() == 4 && call.args[3] == 4;  // the passes' DPRAM calls
        writes += oneWord && call.function == "writeDPRAM";
        reads += oneWord && call.function == "readDPRAM";
        word8Reads += call.text == "readDPRAM(1, 0, 0x20, 4)";
    }
    EXPECT_EQ(writes, 100 * 128);
    EXPECT_EQ(reads, 100 * 128);
    EXPECT_EQ(word8Reads, 100);
}

}  // namespace
