// The C interface as a whole: handles, driver failures from the
// description, waits ended from another thread, and the call trace.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kxlsim/test_support.h"
#include "protocol/kxl.h"

namespace kxlsim::test {
namespace {

class ApiTest : public SimTest {};

TEST_F(ApiTest, CallsBeforeInitAndWithUnknownHandlesFail) {
    std::uint32_t word = 0;
    EXPECT_EQ(KXL_displayMode(1), 0);
    EXPECT_LT(KXL_open(0, 0, 0), 0);
    EXPECT_LT(KXL_readDPRAM(257, 0, 0, &word, 4), 0);
    EXPECT_EQ(KXL_peek(257, 0, 0x80000010), 0xFFFFFFFFu);

    ASSERT_EQ(KXL_init(0, 0), 0);
    const std::int32_t a = KXL_open(1, 0, 0);
    const std::int32_t b = KXL_open(1, 0, 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    // Each open has a board of its own.
    word = 0x600DF00D;
    EXPECT_EQ(KXL_writeDPRAM(a, 0, 0, &word, 4), 0);
    EXPECT_EQ(KXL_readDPRAM(b, 0, 0, &word, 4), 0);
    EXPECT_EQ(word, 0u);
    EXPECT_LT(KXL_readDPRAM(a, 1, 0, &word, 4), 0) << "the board has node 0 only";
    EXPECT_LT(KXL_getInfo(a + b, &word), 0);
    EXPECT_EQ(KXL_close(a), 0);
    EXPECT_LT(KXL_close(a), 0);
    EXPECT_LT(KXL_readDPRAM(a, 0, 0, &word, 4), 0);
    EXPECT_LT(KXL_readFIFO(b, 0, 0, &word, 4, 0), 0) << "the host FIFO is number 8";
    EXPECT_EQ(KXL_cleanup(), 0);
    EXPECT_LT(KXL_readDPRAM(b, 0, 0, &word, 4), 0) << "KXL_cleanup closed it";
}

TEST_F(ApiTest, DriverFailuresFromTheDescription) {
    EXPECT_EQ(init_with("[driver]\ninit_status = -5\n"), -5);
    EXPECT_LT(KXL_open(0, 0, 0), 0) << "a failed KXL_init leaves the library uninitialised";
    for (std::int32_t status : {0, -3}) {
        EXPECT_EQ(init_with("[driver]\nopen_status = " + std::to_string(status) + "\n"), 0);
        EXPECT_EQ(KXL_open(0, 0, 0), status);
        KXL_cleanup();
    }
}

TEST_F(ApiTest, MailboxTimesOut) {
    const std::int32_t handle = open_with("");
    const std::uint32_t word = 7;
    for (int i = 0; i < 16; ++i) {  // nothing runs on the DSP to take them
        std::uint32_t size = 4;
        ASSERT_EQ(KXL_putMsg(handle, 0, &word, &size, 0), 0);
        ASSERT_EQ(size, 4u);
    }
    std::uint32_t size = 4;
    EXPECT_EQ(KXL_putMsg(handle, 0, &word, &size, 0), 0);
    EXPECT_EQ(size, 0u) << "the mailbox is full";
    size = 4;
    EXPECT_EQ(KXL_getMsg(handle, 0, nullptr, &size, 0), -1) << "no buffer for 4 bytes";
    EXPECT_EQ(KXL_signalSend(handle, 0, 0), 0);
}

// A message holds at most 16384 bytes (the utility's rate measurement
// sends messages of exactly that size); a longer one is refused.
TEST_F(ApiTest, MessageOfAtMost16384Bytes) {
    const std::int32_t handle = open_with("");
    std::vector<std::uint8_t> message(16385);
    std::uint32_t size = 16384;
    EXPECT_EQ(KXL_putMsg(handle, 0, message.data(), &size, 0), 0);
    EXPECT_EQ(size, 16384u);
    size = 16385;
    EXPECT_EQ(KXL_putMsg(handle, 0, message.data(), &size, 0), -1);
}

// A call blocked without time limit ends, negative, when another thread
// closes the board or cleans up; the trace shows the close meanwhile.
TEST_F(ApiTest, BlockedWaitEndsOnCloseOrCleanup) {
    // The slowest board there may be: its transfers take the host, and the
    // stream's DMA the DSP, for minutes, asleep with the board let go.
    write_file(dir_ / "board.toml",
               "[rates]\nhost_port_read = 0.001\ndpram_write = 0.001\n"
               "message_put = 0.001\nstream = 0.001\n");
    setenv("KXLSIM_BOARD", (dir_ / "board.toml").c_str(), 1);
    const std::string stream_program = (dir_ / "tst_strm.ldr").string();
    write_file(stream_program, "kxlsim-program tst_strm\n");
    using Wait = std::function<std::int32_t(std::int32_t)>;
    const std::pair<const char*, Wait> waits[] = {
        {"signalGrab", [](std::int32_t h) { return KXL_signalGrab(h, 0, 0, nullptr, -1); }},
        {"getMsg",
         [](std::int32_t h) {
             std::uint8_t buf[16];
             std::uint32_t size = sizeof buf;
             return KXL_getMsg(h, 0, buf, &size, -1);
         }},
        // No program feeds or drains the host FIFO.
        {"readFIFO",
         [](std::int32_t h) {
             std::uint8_t buf[1024];
             return KXL_readFIFO(h, 0, 8, buf, sizeof buf, -1);
         }},
        {"writeFIFO",
         [](std::int32_t h) {
             const std::uint8_t buf[1024] = {};
             return KXL_writeFIFO(h, 0, 8, buf, sizeof buf, -1);
         }},
        // No stream is started: the state request waits for a block.
        {"ctrl(1, 1, 0xe05",
         [](std::int32_t h) {
             KXL_ServiceItem service{};
             std::uint32_t count = 0, mode = 1;
             KXL_serviceList(h, 1, &service, 1, &count);
             const std::int32_t svc = KXL_capture(h, 1, &mode, service.name, 0);
             void* table[16] = {};
             KXL_StreamSetup setup = {1, 1, 16, 0x1000, table, 0};
             KXL_ctrl(svc, 1, KXLctrl_STREAM_CBUF_ALLOC, &setup);
             KXL_StreamState state{};
             state.timeout = 0xFFFFFFFF;
             return KXL_ctrl(svc, 1, KXLctrl_STREAM_CBUF_STATE, &state);
         }},
        {"readRAM",
         [](std::int32_t h) {
             std::uint8_t buf[1024];
             return KXL_readRAM(h, 0, 0x80000, buf, sizeof buf, 1);
         }},
        {"writeDPRAM",
         [](std::int32_t h) {
             const std::uint8_t buf[1024] = {};
             return KXL_writeDPRAM(h, 0, 0, buf, sizeof buf);
         }},
        // The DSP takes every message: the transfer itself is what takes long.
        {"putMsg",
         [&](std::int32_t h) {
             const std::string program = (dir_ / "drvread.ldr").string();
             write_file(program, "kxlsim-program drvread\n");
             KXL_load(h, 0, program.c_str(), 0, nullptr);
             KXL_start(h, 0);
             std::uint8_t buf[1024] = {};
             std::uint32_t size = sizeof buf;
             return KXL_putMsg(h, 0, buf, &size, -1);
         }},
        // The stream's program waits for its DMA; the host for a block.
        {"ctrl(1, 1, 0xe05",
         [&](std::int32_t h) {
             KXL_ServiceItem service{};
             std::uint32_t count = 0, mode = 1, start = 1;
             KXL_serviceList(h, 1, &service, 1, &count);
             const std::int32_t svc = KXL_capture(h, 1, &mode, service.name, 0);
             void* table[16] = {};
             KXL_StreamSetup setup = {1, 1, 16, 0x1000, table, 0};
             KXL_ctrl(svc, 1, KXLctrl_STREAM_CBUF_ALLOC, &setup);
             KXL_load(h, 0, stream_program.c_str(), 0, nullptr);
             KXL_start(h, 0);
             KXL_ctrl(svc, 1, KXLctrl_STREAM_CBUF_START, &start);
             KXL_StreamState state{};
             state.timeout = 0xFFFFFFFF;
             return KXL_ctrl(svc, 1, KXLctrl_STREAM_CBUF_STATE, &state);
         }},
    };
    const auto trace = dir_ / "trace.log";
    setenv("KXLSIM_TRACE", trace.c_str(), 1);
    for (bool cleanup : {false, true}) {
        for (const auto& [name, wait] : waits) {
            SCOPED_TRACE(std::string(name) + (cleanup ? " / cleanup" : " / close"));
            std::filesystem::remove(trace);
            ASSERT_EQ(KXL_init(0, 0), 0);
            const std::int32_t handle = KXL_open(0, 0, 0);
            auto blocked = std::async(std::launch::async, wait, handle);
            // Give the waiter time to block; the outcome does not depend on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (cleanup) {
                EXPECT_EQ(KXL_cleanup(), 0);
            } else {
                EXPECT_EQ(KXL_close(handle), 0);
            }
            EXPECT_LT(blocked.get(), 0);
            KXL_cleanup();
            const std::string lines = read_file(trace);
            const std::string ender =
                cleanup ? "KXL_cleanup() = 0\n" : "KXL_close(" + std::to_string(handle) + ") = 0\n";
            const std::size_t ended = lines.find(ender);
            const std::size_t waited = lines.find(std::string("KXL_") + name);
            ASSERT_NE(ended, std::string::npos) << lines;
            ASSERT_NE(waited, std::string::npos) << lines;
            EXPECT_GT(waited, ended) << "the wait returns after the call that ended it\n" << lines;
        }
    }
}

// The call log shows each call's beginning and return with its thread: a
// wait that another thread's close ends began before the close and returns
// after it; calls after KXL_cleanup are logged too.
TEST_F(ApiTest, CallLogShowsWhenEachCallBeganAndOnWhichThread) {
    const auto calls = dir_ / "calls.log";
    setenv("KXLSIM_CALLS", calls.c_str(), 1);
    ASSERT_EQ(KXL_init(0, 0), 0);
    const std::int32_t handle = KXL_open(0, 0, 0);
    auto blocked = std::async(std::launch::async, [handle] {
        std::uint8_t buf[16];
        std::uint32_t size = sizeof buf;
        return KXL_getMsg(handle, 0, buf, &size, -1);
    });
    // Close once the wait has begun, however long the waiter took to start.
    for (int tries = 0; read_file(calls).find("> KXL_getMsg") == std::string::npos && tries < 1000; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(KXL_close(handle), 0);
    EXPECT_LT(blocked.get(), 0);
    KXL_cleanup();
    KXL_reset(handle, 0);
    KXL_cleanup();
    unsetenv("KXLSIM_CALLS");  // the next session's first call closes the log

    std::vector<std::pair<std::string, std::string>> lines;  // thread, rest
    std::istringstream log(read_file(calls));
    for (std::string line; std::getline(log, line);)
        lines.emplace_back(line.substr(0, line.find(' ')), line.substr(line.find(' ') + 1));
    ASSERT_EQ(lines.size(), 14u) << read_file(calls);
    const std::string main = lines[0].first, waiter = lines[4].first;
    EXPECT_NE(main, waiter);
    const std::pair<std::string, std::string> expected[] = {
        {main, "> KXL_init"},     {main, "< KXL_init"},    {main, "> KXL_open"},  {main, "< KXL_open"},
        {waiter, "> KXL_getMsg"}, {main, "> KXL_close"},   {main, "< KXL_close"}, {waiter, "< KXL_getMsg"},
        {main, "> KXL_cleanup"},  {main, "< KXL_cleanup"}, {main, "> KXL_reset"}, {main, "< KXL_reset"},
        {main, "> KXL_cleanup"},  {main, "< KXL_cleanup"},
    };
    // The close wakes the wait, so the two may log their returns in either order.
    if (lines[6] == expected[7] && lines[7] == expected[6]) std::swap(lines[6], lines[7]);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i], expected[i]);
    }
}

TEST_F(ApiTest, TraceHasOneLinePerCall) {
    const auto trace = dir_ / "trace.log";
    setenv("KXLSIM_TRACE", trace.c_str(), 1);
    csdram_ldr();
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);

    std::uint8_t buf[280] = {};
    buf[0] = 280 & 0xFF;
    buf[1] = 280 >> 8;
    std::uint32_t word = 0x12345678, counter = 0, size = 16;
    EXPECT_EQ(KXL_displayMode(1), 0);
    EXPECT_EQ(KXL_init(0, 0), 0);
    const std::int32_t h = KXL_open(1, 0, 0);
    EXPECT_EQ(h, 257);
    KXL_getInfo(h, buf);
    KXL_puRead(h, 1, 0, buf, 128);
    KXL_peek(h, 0, 0x80000010);
    KXL_poke(h, 0, 0x80010, 0xdeadbeef);
    KXL_writeDPRAM(h, 0, 0x84, &word, 4);
    KXL_readDPRAM(h, 0, 0x80, buf, 8);
    KXL_readRAM(h, 0, 0x80010, buf, 1, 4);
    KXL_load(h, 0, "csdram.ldr", 0, nullptr);
    KXL_start(h, 0);
    KXL_signalGrab(h, 0, 0, &counter, 60000);
    KXL_signalIack(h, 0, 0);
    KXL_getMsg(h, 0, buf, &size, 60000);
    KXL_putMsg(h, 0, buf, &size, 0);
    KXL_signalSend(h, 0, 0);
    KXL_reset(h, 0);
    KXL_ctrl(h, 0, KXLctrl_STREAM_CBUF_STATE, nullptr);
    KXL_close(h);
    KXL_cleanup();
    std::filesystem::current_path(cwd);

    EXPECT_EQ(read_file(trace),
              "KXL_displayMode(1) = 0\n"
              "KXL_init(0, 0) = 0\n"
              "KXL_open(1, 0, 0) = 257\n"
              "KXL_getInfo(257, buf) = 0\n"
              "KXL_puRead(257, 1, 0x0, buf, 128) = 0\n"
              "KXL_peek(257, 0, 0x80000010) = 0x1020300\n"
              "KXL_poke(257, 0, 0x80010, 0xdeadbeef) = 0\n"
              "KXL_writeDPRAM(257, 0, 0x84, buf, 4) = 0\n"
              "KXL_readDPRAM(257, 0, 0x80, buf, 8) = 0\n"
              "KXL_readRAM(257, 0, 0x80010, buf, 1, 4) = 0\n"
              "KXL_load(257, 0, \"csdram.ldr\", 0, 0) = 0\n"
              "KXL_start(257, 0) = 0\n"
              "KXL_signalGrab(257, 0, 0, buf, 60000) = 0\n"
              "KXL_signalIack(257, 0, 0) = 0\n"
              "KXL_getMsg(257, 0, buf, &16, 60000) = 0\n"
              "KXL_putMsg(257, 0, buf, &16, 0) = 0\n"
              "KXL_signalSend(257, 0, 0) = 0\n"
              "KXL_reset(257, 0) = 0\n"
              "KXL_ctrl(257, 0, 0xe05, 0) = -1\n"
              "KXL_close(257) = 0\n"
              "KXL_cleanup() = 0\n");
}

// A run ends with exit() right after its last transfers, whose lines may
// still be waiting to be written while the trace's writer writes the ones
// before them: each line is in the trace once, whole (the process's exit
// and that writer never write the same waiting lines).
TEST_F(ApiTest, TransfersJustBeforeExitAreTracedOnceEach) {
    // Each round is a process of its own; a sanitizer's processes end
    // slowly (ThreadSanitizer's wait a second, AddressSanitizer's look for
    // leaks), and they look at the lock, not at the C library's exit: there,
    // fewer rounds.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    constexpr int kRounds = 8;
#elif __has_feature(address_sanitizer)
    constexpr int kRounds = 100;
#else
    constexpr int kRounds = 600;
#endif
#else
    constexpr int kRounds = 600;
#endif
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const auto trace = dir_ / ("trace-" + std::to_string(round) + ".log");
        const int transfers = 500 + 13 * (round % 100);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("KXLSIM_TRACE", trace.c_str(), 1);
            KXL_init(0, 0);
            const std::int32_t h = KXL_open(1, 0, 0);
            std::uint32_t word = 0;
            for (int i = 0; i < transfers; ++i) KXL_readDPRAM(h, 0, 4 * (i % 128), &word, 4);
            // The exit lands before, while or after the writer wakes (2 ms).
            std::this_thread::sleep_for(std::chrono::microseconds(50 * (round % 60)));
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::string expected = "KXL_init(0, 0) = 0\nKXL_open(1, 0, 0) = 257\n";
        for (int i = 0; i < transfers; ++i) {
            std::ostringstream line;
            line << "KXL_readDPRAM(257, 0, 0x" << std::hex << 4 * (i % 128) << ", buf, 4) = 0\n";
            expected += line.str();
        }
        const std::string got = read_file(trace);
        const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
        ASSERT_TRUE(got == expected) << "the trace holds " << got.size() << " bytes, " << expected.size()
                                     << " expected; from byte " << differ.first - got.begin()
                                     << " it holds \"" << got.substr(differ.first - got.begin(), 120) << "\"";
    }
}

}  // namespace
}  // namespace kxlsim::test
