// The host stream test: the first service the library lists streams by DMA
// into a cyclic buffer of 16 blocks in PC memory; the test polls the
// buffer's state up to 512 times (ESC ends it early) and reports the rate.
#include <atomic>

#include "access/board_test_functions.h"
#include "access/driver.h"
#include "access/loader.h"
#include "messages/messages.h"
#include "output/report.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "protocol/stream_modes.h"

namespace {

enum : uint32_t {
    kStreamUnit = STREAM_UNIT,
    kServiceCapacity = 10,
    kOwnStreamMode = STREAM_MODE_OWN,          // asked for; the library answers 1 or 2
    kRunningStreamMode = STREAM_MODE_RUNNING,  // the stream runs without our program, start and stop
    kWaitLimit = 5000,
    kBlocks = 16,
    kBlockBytes = 0x100000,
    kBlockTableEntries = 128,
    kPolls = 512,
    kEscape = 27
};

// A word of the buffer, which the board's DMA may be writing meanwhile: a
// whole word, old or new (an atomic load, relaxed).
uint32_t bufferWord(const void* block, int index) {
    auto* words = static_cast<uint32_t*>(const_cast<void*>(block));
    return std::atomic_ref<uint32_t>(words[index]).load(std::memory_order_relaxed);
}

// One poll's state on the console.  A block number that names no
// allocated block (or a table entry the library left empty) is shown as
// such; no block is read then.
void showState(const KXL_StreamState& state, void* const* blockTable, uint32_t allocatedBlocks) {
    const uint32_t allocated = allocatedBlocks < kBlockTableEntries ? allocatedBlocks : kBlockTableEntries;
    const void* block = state.lastBlock < allocated ? blockTable[state.lastBlock] : nullptr;
    if (block == nullptr) {
        conPrintf(msg::kStreamStateOutsideBufferFormat, state.lastBlock, state.filledBlocks, state.state);
        return;
    }
    conPrintf(msg::kStreamStateFormat, state.lastBlock, state.filledBlocks, state.state, bufferWord(block, 0),
              bufferWord(block, 1), bufferWord(block, 2));
}

void giveBack(int32_t service, KXL_StreamSetup& setup) {
    kxl::ctrl(service, kStreamUnit, KXLctrl_STREAM_CBUF_FREE, &setup);
    kxl::release(service, kStreamUnit);
}

}  // namespace

// The DMA stream from the DSP into the PC's cyclic buffer and its rate;
// failed (nothing counted) when the stream cannot be set up.
TestResult hostStreamTest(const Session& session) {
    const int32_t handle = session.handle;
    reportAll("%s", msg::kStreamTitle);

    KXL_ServiceItem services[kServiceCapacity] = {};
    uint32_t serviceCount = 0;
    kxl::serviceList(handle, kStreamUnit, services, 0, &serviceCount);
    kxl::serviceList(handle, kStreamUnit, services, kServiceCapacity, &serviceCount);
    uint32_t mode = kOwnStreamMode;
    // A step of the set-up that fails is reported on all three channels
    // with the library's code, so that a stream that never ran leaves its
    // trace in the test record (it is not counted, like every finding of
    // this test).
    const int32_t service = kxl::capture(handle, kStreamUnit, &mode, services[0].name, kWaitLimit);
    if (service < 0) {
        reportAll(msg::kStreamCaptureErrorFormat, static_cast<uint32_t>(service));
        return TestResult::failed(0);
    }

    void* blockTable[kBlockTableEntries] = {};
    KXL_StreamSetup setup = {1, 1, kBlocks, kBlockBytes, blockTable, 0};
    if (const int32_t status = kxl::ctrl(service, kStreamUnit, KXLctrl_STREAM_CBUF_ALLOC, &setup);
        status < 0) {
        reportAll(msg::kStreamAllocErrorFormat, static_cast<uint32_t>(status));
        kxl::release(service, kStreamUnit);
        return TestResult::failed(0);
    }
    if (mode != kRunningStreamMode) {
        if (loadDspProgram(handle, "tst_strm.ldr", 0, 0) < 0) {
            reportAll("%s", msg::kStreamProgramLoadError);
            giveBack(service, setup);
            return TestResult::failed(0);
        }
        uint32_t startWord = 1;
        if (const int32_t status = kxl::ctrl(service, kStreamUnit, KXLctrl_STREAM_CBUF_START, &startWord);
            status < 0) {
            reportAll(msg::kStreamStartErrorFormat, static_cast<uint32_t>(status));
            giveBack(service, setup);
            return TestResult::failed(0);
        }
    }

    uint32_t first = 0, last = 0;
    const uint32_t startMs = millisecondClock();
    KXL_StreamState state = {};
    for (uint32_t poll = 0; poll < kPolls; ++poll) {
        state.timeout = kWaitLimit;
        const int32_t status = kxl::ctrl(service, kStreamUnit, KXLctrl_STREAM_CBUF_STATE, &state);
        if (status < 0) {
            conPrintf(msg::kStreamStateErrorFormat, static_cast<uint32_t>(status));
            break;
        }
        last = state.filledBlocks;
        showState(state, blockTable, setup.blockCount);
        if (poll == 0) first = last;
        if (keyPressed() && readKey() == kEscape) break;
    }
    conPrintf("\n");
    const uint32_t endMs = millisecondClock();

    if (mode != kRunningStreamMode) kxl::ctrl(service, kStreamUnit, KXLctrl_STREAM_CBUF_STOP, nullptr);
    // Readings less than a millisecond apart count as a millisecond, the
    // clock's step, so the line always shows a number.
    const uint32_t elapsedMs = endMs - startMs == 0 ? 1 : endMs - startMs;
    const double rate = static_cast<double>(last - first) * setup.blockSize / 1048576.0 * 1000.0 / elapsedMs;
    reportAll(msg::kStreamRateFormat, rate);
    giveBack(service, setup);
    return TestResult::passed();
}
