// The stream service: the cyclic buffer in PC memory, the state the host
// polls, and the DMA that fills the buffer, fed by the running DSP program
// (capture mode 1) or by the board's own test counter (capture mode 2).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "kxlsim/board.h"

namespace kxlsim {

StreamService::~StreamService()
{
    static auto *retired = new std::vector<StreamBlock>;  // never freed
    static auto *retired_mutex = new std::mutex;
    std::lock_guard lock(*retired_mutex);
    for (auto &block : blocks)
        retired->push_back(std::move(block));
}

StreamBlock allocate_stream_block(std::size_t words)
{
    StreamBlock block(static_cast<std::uint32_t *>(std::calloc(words, sizeof(std::uint32_t))));
    if (!block)
        throw std::bad_alloc();
    return block;
}

namespace {

std::uint32_t round_up(std::uint32_t value, std::uint32_t step)
{
    return (value + step - 1) / step * step;
}

// One word the DMA puts into the buffer.  The host reads the buffer while
// the DMA goes on filling it (once round the ring it fills the block the
// host is looking at), so each word is stored whole, as the bus writes it,
// and the host loads it so (an atomic store and load, relaxed).
void dma_store(std::uint32_t &word, std::uint32_t value)
{
    std::atomic_ref<std::uint32_t>(word).store(value, std::memory_order_relaxed);
}

}  // namespace

std::int32_t Board::list_services(KXL_ServiceItem *list, std::uint32_t capacity, std::uint32_t *count)
{
    if (!count || (capacity && !list))
        return kFailed;
    std::lock_guard lock(mutex_);
    if (s_.closed)
        return kFailed;
    *count = 1;
    if (capacity) {
        list[0] = KXL_ServiceItem{};
        std::strncpy(list[0].name, StreamService::kName, sizeof list[0].name - 1);
        list[0].attributes = 1;  // a stream from the board to the PC
    }
    return kOk;
}

// A service is captured by one owner at a time; a busy one fails at once.
std::int32_t Board::capture_stream(std::uint32_t *mode, const char *service)
{
    if (!mode || !service || std::strcmp(service, StreamService::kName) != 0)
        return kFailed;
    std::lock_guard lock(mutex_);
    StreamService &st = s_.stream;
    if (s_.closed || st.captured)
        return kFailed;
    if (s_.host.stream_capture_status < 0)
        return s_.host.stream_capture_status;
    st.captured = true;
    st.mode = s_.host.stream_capture_mode;
    *mode = st.mode;
    return kOk;
}

std::int32_t Board::release_stream()
{
    std::lock_guard lock(mutex_);
    StreamService &st = s_.stream;
    if (s_.closed || !st.captured)
        return kFailed;
    st.captured = false;
    st.running = false;
    st.blocks.clear();
    ++st.generation;
    return kOk;
}

std::int32_t Board::control_stream(std::uint32_t code, void *arg)
{
    std::unique_lock lock(mutex_);
    StreamService &st = s_.stream;
    if (s_.closed || !st.captured)
        return kFailed;
    const SimClock::time_point now = SimClock::now();
    switch (code) {
    case KXLctrl_STREAM_CBUF_ALLOC: {
        auto *setup = static_cast<KXL_StreamSetup *>(arg);
        if (!setup || !setup->blockTable || setup->blockCount == 0 ||
            setup->blockCount > StreamService::kMaxBlocks || setup->blockSize == 0 ||
            setup->blockSize > StreamService::kMaxBlockBytes || st.allocated())
            return kFailed;
        if (s_.host.stream_alloc_status < 0)
            return s_.host.stream_alloc_status;
        const std::uint32_t bytes = round_up(setup->blockSize, StreamService::kBlockAlignment);
        st.block_words = bytes / 4;
        for (std::uint32_t i = 0; i < setup->blockCount; ++i) {
            st.blocks.push_back(allocate_stream_block(st.block_words));
            setup->blockTable[i] = st.blocks.back().get();
        }
        setup->blockSize = bytes;
        st.filled = st.reported = 0;
        st.fill_words = 0;
        st.state_requests = 0;
        ++st.generation;
        st.running = st.mode == 2;  // capture mode 2: the board's source runs from here on
        st.source_start = now;
        st.source_base = 0;
        return kOk;
    }
    case KXLctrl_STREAM_CBUF_FREE:
        if (!st.allocated())
            return kFailed;
        st.running = false;
        st.blocks.clear();
        ++st.generation;
        return kOk;
    case KXLctrl_STREAM_CBUF_START:
        if (!st.allocated() || !arg)
            return kFailed;
        if (s_.host.stream_start_status < 0)
            return s_.host.stream_start_status;
        if (st.mode == 2)
            run_stream_source(now);
        st.running = true;
        ++st.generation;
        st.fill_words = 0;
        st.timeline.restart();
        st.source_start = now;
        st.source_base = st.filled;
        dsp_cv_.notify_all();
        return kOk;
    case KXLctrl_STREAM_CBUF_STOP:
        if (!st.allocated())
            return kFailed;
        if (st.mode == 2)
            run_stream_source(now);
        st.running = false;
        ++st.generation;
        return kOk;
    case KXLctrl_STREAM_CBUF_STATE:
        if (!arg || !st.allocated())
            return kFailed;
        return stream_state(*static_cast<KXL_StreamState *>(arg), lock);
    default:
        return kFailed;
    }
}

// Waits, up to the record's time-out in ms, for a block filled since the
// last request, then fills in the record.
std::int32_t Board::stream_state(KXL_StreamState &state, std::unique_lock<std::mutex> &lock)
{
    StreamService &st = s_.stream;
    const HostInterfaceDescription &h = s_.host;
    if (h.stream_state_status < 0 && st.state_requests >= h.stream_state_failures_after)
        return h.stream_state_status;
    const SimClock::time_point deadline =
        SimClock::now() + std::chrono::milliseconds(std::min<std::uint32_t>(state.timeout, 0x7FFFFFFF));
    const bool own_source = st.mode == 2;
    for (;;) {
        const SimClock::time_point now = SimClock::now();
        if (own_source && st.running)
            run_stream_source(now);
        if (st.filled != st.reported)
            break;
        if (now >= deadline)
            return kTimedOut;
        SimClock::time_point wake = deadline;
        if (own_source && st.running) {
            const auto blocks = static_cast<SimClock::rep>(st.filled - st.source_base + 1);
            const SimClock::time_point next =
                st.source_start + blocks * transfer_time(st.block_words * 4ull, h.stream_rate);
            wake = std::min(wake, next);
        }
        host_cv_.wait_until(lock, wake);
        if (s_.closed || !st.allocated())
            return s_.closed ? kClosed : kFailed;
    }
    ++st.state_requests;
    st.reported = st.filled;
    const auto count = static_cast<std::uint32_t>(st.blocks.size());
    const auto last = static_cast<std::uint32_t>(st.filled - 1);
    state.lastBlock = h.stream_block_numbers_wrap ? last % count : last;
    state.filledBlocks = static_cast<std::uint32_t>(st.filled);
    state.offset = st.fill_words * 4;
    state.state = StreamService::kStateAllocated | (st.running ? StreamService::kStateRunning : 0);
    return kOk;
}

// Capture mode 2: the blocks the board's counter has filled by `now`; the
// words run on from block to block.  Of a long stretch only the last
// buffer's worth is written, as the earlier blocks were overwritten.
void Board::run_stream_source(SimClock::time_point now)
{
    StreamService &st = s_.stream;
    const SimClock::duration block_time = transfer_time(st.block_words * 4ull, s_.host.stream_rate);
    const std::uint64_t target =
        st.source_base + static_cast<std::uint64_t>((now - st.source_start) / block_time);
    const std::uint64_t first = std::max(st.filled, target - std::min<std::uint64_t>(target, st.blocks.size()));
    for (std::uint64_t b = first; b < target; ++b) {
        std::uint32_t *words = st.block(b);
        const auto start = static_cast<std::uint32_t>((b - st.source_base) * st.block_words);
        for (std::uint32_t i = 0; i < st.block_words; ++i)
            dma_store(words[i], start + i);
    }
    if (target > st.filled) {
        st.filled = target;
        st.fill_words = 0;
    }
}

// The DMA from the DSP: words go into the block being filled, each piece
// taking the stream's time; a block counts as filled when its last word is
// in.  A stop or a new buffer meanwhile loses the piece under way.
void Board::dsp_write_stream(std::unique_lock<std::mutex> &lock, const DspRun &run,
                             std::span<const std::uint32_t> words)
{
    StreamService &st = s_.stream;
    while (!words.empty()) {
        dsp_wait(lock, run, [&] { return st.running && st.mode == 1 && st.allocated(); });
        const std::uint64_t generation = st.generation;
        const std::size_t n = std::min<std::size_t>(words.size(), st.block_words - st.fill_words);
        std::uint32_t *to = st.block(st.filled) + st.fill_words;
        for (std::size_t i = 0; i < n; ++i)
            dma_store(to[i], words[i]);
        st.fill_words += static_cast<std::uint32_t>(n);
        words = words.subspan(n);
        const SimClock::time_point done =
            st.timeline.schedule(0, transfer_time(n * 4, s_.host.stream_rate), SimClock::now());
        set_dsp_computing(false);  // the DMA engine works; the program waits for it
        if (!wait_until(lock, dsp_cv_, done, wake_slack(st.timeline), [&] { return run.stop; }))
            throw ProgramStopped{};
        set_dsp_computing(true);
        if (generation != st.generation)
            continue;
        if (st.fill_words == st.block_words) {
            ++st.filled;
            st.fill_words = 0;
            host_cv_.notify_all();
        }
    }
}

}  // namespace kxlsim
