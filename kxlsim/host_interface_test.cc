// The host interface of the simulated board: the timing of the host paths,
// the host FIFO, the stream service and the faults of the host port, the
// internal memory, the DPRAM and the interrupt line.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxlsim/test_support.h"
#include "kxlsim/transfer_timing.h"
#include "protocol/kxl.h"

namespace kxlsim::test {
namespace {

using namespace std::chrono_literals;

TEST(Timeline, BurstsOnOnePathRunBackToBack) {
    const SimClock::time_point t{};
    struct Step {
        std::size_t path;
        SimClock::duration asked_at, length, done_at, burst;
    };
    const Step steps[] = {
        {0, 0ms, 10ms, 10ms, 10ms},   // a first transfer starts when asked for
        {0, 12ms, 10ms, 20ms, 20ms},  // asked for 2 ms late: follows the last one back to back
        {0, 5ms, 1ms, 21ms, 21ms},    // asked for early: waits for the path
        {1, 22ms, 4ms, 26ms, 4ms},    // another path starts afresh
        {1, 40ms, 4ms, 44ms, 4ms},    // after a pause too
    };
    Timeline timeline;
    for (const Step& s : steps) {
        EXPECT_EQ(timeline.schedule(s.path, s.length, t + s.asked_at) - t, s.done_at);
        EXPECT_EQ(timeline.burst_length(), s.burst);
    }
    timeline.restart();
    EXPECT_EQ(timeline.schedule(1, 1ms, t + 45ms) - t, 46ms);
    EXPECT_EQ(timeline.burst_length(), 1ms);
}

TEST(Timeline, RatesAreInMegabytesOf2To20Bytes) {
    EXPECT_EQ(transfer_time(0x100000, 1.0), 1s);
    EXPECT_EQ(transfer_time(0x400, 16.0), std::chrono::microseconds(61) + std::chrono::nanoseconds(35));
}

const char kFastBoard[] =
    "[rates]\nhost_port_write = 1000000\nhost_port_read = 1000000\ndpram_write = 1000000\n"
    "dpram_read = 1000000\nfifo_bus_read = 1000000\nfifo_bus_write = 1000000\n"
    "fifo_link_read = 1000000\nfifo_link_write = 1000000\nmessage_put = 1000000\n"
    "message_get = 1000000\nstream = 1000000\n";

class HostInterfaceTest : public SimTest {
protected:
    // Loads and starts the program model `model` from a file of its name.
    void run_program(std::int32_t handle, const std::string& model) {
        const auto path = dir_ / (model + ".ldr");
        write_file(path, "kxlsim-program " + model + "\n");
        ASSERT_EQ(KXL_load(handle, 0, path.c_str(), 0, nullptr), 0);
        ASSERT_EQ(KXL_start(handle, 0), 0);
    }
};

// The feeding programs send a running word count, through either DSP side;
// the draining ones take what the host writes.
TEST_F(HostInterfaceTest, FifoProgramsFeedAndDrainTheHostFifo) {
    const std::int32_t h = open_with(kFastBoard);
    for (const char* feeder : {"rfifo", "rfifol"}) {
        SCOPED_TRACE(feeder);
        run_program(h, feeder);
        std::vector<std::uint32_t> words(256);
        for (std::uint32_t call = 0; call < 100; ++call) {
            ASSERT_EQ(KXL_readFIFO(h, 0, 8, words.data(), 1024, 60000), 0);
            for (std::uint32_t i = 0; i < words.size(); ++i) ASSERT_EQ(words[i], call * 256 + i);
        }
    }
    for (const char* drainer : {"wfifo", "wfifol"}) {
        SCOPED_TRACE(drainer);
        run_program(h, drainer);
        const std::vector<std::uint32_t> words(4096, 7);
        for (int call = 0; call < 100; ++call)
            ASSERT_EQ(KXL_writeFIFO(h, 0, 8, words.data(), 0x4000, 60000), 0);
    }
}

TEST_F(HostInterfaceTest, FifoCallsThatCannotBeServed) {
    const std::int32_t h = open_with(kFastBoard);
    std::vector<std::uint8_t> buf(0x20000);
    // No program: nothing comes, no room is made.
    EXPECT_EQ(KXL_readFIFO(h, 0, 8, buf.data(), 1024, 0), -3);
    EXPECT_EQ(KXL_writeFIFO(h, 0, 8, buf.data(), 1024, 0), -3);
    run_program(h, "rfifo");
    EXPECT_EQ(KXL_readFIFO(h, 0, 8, buf.data(), 1024, 60000), 0);
    EXPECT_EQ(KXL_readFIFO(h, 0, 7, buf.data(), 1024, 0), -1) << "only FIFO 8";
    EXPECT_EQ(KXL_readFIFO(h, 0, 8, buf.data(), 1022, 0), -1) << "whole words only";
    EXPECT_EQ(KXL_readFIFO(h, 0, 8, buf.data(), 0x10004, 0), -1) << "at most half the FIFO";
    EXPECT_EQ(KXL_readFIFO(h, 0, 8, buf.data(), 1024, -2), -1);
    // A reset empties the FIFO and turns its DSP side off.
    EXPECT_EQ(KXL_reset(h, 0), 0);
    EXPECT_EQ(KXL_readFIFO(h, 0, 8, buf.data(), 4, 0), -3);
}

struct Stream {
    std::int32_t service = -1;
    std::array<void*, 128> table{};
    KXL_StreamSetup setup{1, 1, 16, 0x100000, nullptr, 0};
    std::uint32_t mode = 1;

    std::int32_t capture(std::int32_t h) {
        KXL_ServiceItem services[10] = {};
        std::uint32_t count = 0;
        EXPECT_EQ(KXL_serviceList(h, 1, services, 10, &count), 0);
        EXPECT_EQ(count, 1u);
        service = KXL_capture(h, 1, &mode, services[0].name, 5000);
        setup.blockTable = table.data();
        return service;
    }
    std::int32_t ctrl(std::uint32_t code, void* arg) { return KXL_ctrl(service, 1, code, arg); }
    std::int32_t state(KXL_StreamState& s, std::uint32_t timeout_ms) {
        s.timeout = timeout_ms;
        return ctrl(KXLctrl_STREAM_CBUF_STATE, &s);
    }
    // Block `index` holds the stream's words from `first` on.
    bool holds_run(std::uint32_t index, std::uint32_t first) const {
        const auto* words = static_cast<const std::uint32_t*>(table[index]);
        for (std::uint32_t i = 0; i < setup.blockSize / 4; ++i)
            if (words[i] != first + i) return false;
        return true;
    }
};

TEST_F(HostInterfaceTest, StreamServiceSetUp) {
    const std::int32_t h = open_with(kFastBoard);
    Stream stream;
    ASSERT_GE(stream.capture(h), 0);
    EXPECT_EQ(stream.mode, 1u);
    std::uint32_t mode = 1;
    EXPECT_EQ(KXL_capture(h, 1, &mode, "STREAM0", 0), -1) << "captured already";
    EXPECT_EQ(KXL_capture(h, 0, &mode, "STREAM0", 0), -1) << "the service unit is 1";

    const struct {
        std::uint32_t blocks, size;
    } refused[] = {{0, 0x1000}, {129, 0x1000}, {16, 0}, {16, 0x1000001}};
    for (const auto& r : refused) {
        KXL_StreamSetup setup = {1, 1, r.blocks, r.size, stream.table.data(), 0};
        EXPECT_EQ(stream.ctrl(KXLctrl_STREAM_CBUF_ALLOC, &setup), -1) << r.blocks << " x " << r.size;
    }
    stream.setup.blockSize = 1000;
    ASSERT_EQ(stream.ctrl(KXLctrl_STREAM_CBUF_ALLOC, &stream.setup), 0);
    EXPECT_EQ(stream.setup.blockSize, 4096u) << "rounded up to a page";
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_NE(stream.table[i], nullptr);
    EXPECT_EQ(stream.table[16], nullptr);
    KXL_StreamState state{};
    EXPECT_EQ(stream.state(state, 0), -3) << "not started: no block comes";
    EXPECT_EQ(KXL_release(stream.service, 1), 0);
    EXPECT_EQ(stream.state(state, 0), -1) << "released";
    EXPECT_GE(stream.capture(h), 0) << "free again";
}

// The stream program's words land in the blocks in order; each state names
// the block filled last, and later ones follow.
TEST_F(HostInterfaceTest, StreamFedByTheProgramFillsTheBlocksInTurn) {
    const std::int32_t h = open_with(kFastBoard);
    Stream stream;
    stream.setup.blockSize = 0x10000;
    ASSERT_GE(stream.capture(h), 0);
    ASSERT_EQ(stream.ctrl(KXLctrl_STREAM_CBUF_ALLOC, &stream.setup), 0);
    run_program(h, "tst_strm");
    std::uint32_t start = 1;
    ASSERT_EQ(stream.ctrl(KXLctrl_STREAM_CBUF_START, &start), 0);
    KXL_StreamState state{}, previous{};
    for (int poll = 0; poll < 40; ++poll) {
        ASSERT_EQ(stream.state(state, 60000), 0);
        EXPECT_GT(state.filledBlocks, previous.filledBlocks);
        EXPECT_EQ(state.lastBlock, (state.filledBlocks - 1) % 16);
        EXPECT_EQ(state.state, 3u);
        previous = state;
    }
    ASSERT_EQ(stream.ctrl(KXLctrl_STREAM_CBUF_STOP, nullptr), 0);
    if (stream.state(state, 0) != 0)  // no block completed since
        state = previous;
    EXPECT_TRUE(stream.holds_run(state.lastBlock, (state.filledBlocks - 1) * (0x10000 / 4)));
    EXPECT_EQ(stream.ctrl(KXLctrl_STREAM_CBUF_FREE, &stream.setup), 0);
    EXPECT_EQ(KXL_release(stream.service, 1), 0);
}

// Capture mode 2: the board's own counter feeds the stream from the set-up
// on; with unwrapped block numbers the state runs past the buffer.
TEST_F(HostInterfaceTest, StreamOfCaptureModeTwoRunsOnItsOwn) {
    const std::int32_t h =
        open_with(std::string(kFastBoard) + "[stream]\ncapture_mode = 2\nblock_numbers_wrap = false\n");
    Stream stream;
    stream.setup.blockSize = 0x1000;
    ASSERT_GE(stream.capture(h), 0);
    EXPECT_EQ(stream.mode, 2u);
    ASSERT_EQ(stream.ctrl(KXLctrl_STREAM_CBUF_ALLOC, &stream.setup), 0);
    KXL_StreamState state{};
    do ASSERT_EQ(stream.state(state, 60000), 0);
    while (state.filledBlocks < 20);
    EXPECT_EQ(state.lastBlock, state.filledBlocks - 1);
    EXPECT_TRUE(stream.holds_run(state.lastBlock % 16, state.lastBlock * (0x1000 / 4)));
}

TEST_F(HostInterfaceTest, HostPortAndMemoryFaults) {
    const std::int32_t h = open_with(std::string(kFastBoard) +
                                     "[host_port]\nstuck_low_address_bits = 0x1\n"
                                     "[internal_memory]\nbad_cells = [0x80010]\n"
                                     "[dpram]\ndead_words = [3]\nflaky_word = 5\nflaky_read = 2\n");
    EXPECT_EQ(KXL_poke(h, 0, 0x80001, 0xA5A5A5A5), 0);
    EXPECT_EQ(KXL_peek(h, 0, 0x80000), 0xA5A5A5A5u) << "0x80001 lands on 0x80000";
    EXPECT_EQ(KXL_poke(h, 0, 0x80010, 0x1234), 0);
    EXPECT_EQ(KXL_peek(h, 0, 0x80010), 0xFFFFFFFFu) << "the bad cell holds nothing";

    const std::uint32_t zero[8] = {};
    ASSERT_EQ(KXL_writeDPRAM(h, 0, 0, zero, sizeof zero), 0);
    std::uint32_t words[8];
    for (int read = 1; read <= 3; ++read) {
        SCOPED_TRACE(read);
        ASSERT_EQ(KXL_readDPRAM(h, 0, 0, words, sizeof words), 0);
        EXPECT_EQ(words[3], 0xFFFFFFFFu) << "dead";
        EXPECT_EQ(words[5], read == 2 ? 0xFFFFFFFFu : 0u) << "misses its second read only";
        EXPECT_EQ(words[4], 0u);
    }
}

// Every third signal towards the PC is lost: of six raised, the 1st, 2nd,
// 4th and 5th arrive, and no other ever will.
TEST_F(HostInterfaceTest, InterruptLineLosesSignals) {
    const std::int32_t h = open_with(std::string(kFastBoard) + "[host_signal]\nlose_every = 3\n");
    run_program(h, "pcdspint");
    for (int i = 0; i < 6; ++i) ASSERT_EQ(KXL_signalSend(h, 0, 0), 0);
    std::uint32_t taken = 0;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(KXL_signalGrab(h, 0, 0, &taken, -1), 0);
    EXPECT_EQ(taken, 4u);
    EXPECT_EQ(KXL_signalGrab(h, 0, 0, nullptr, 0), -3);
}

}  // namespace
}  // namespace kxlsim::test
