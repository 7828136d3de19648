#include "kxlsim/stream_service.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

namespace kxlsim {

StreamService::~StreamService() {
    static auto* retired = new std::vector<StreamBlock>;  // never freed
    static auto* retired_mutex = new std::mutex;
    std::lock_guard lock(*retired_mutex);
    for (auto& block : blocks) retired->push_back(std::move(block));
}

StreamBlock allocate_stream_block(std::size_t words) {
    StreamBlock block(static_cast<std::uint32_t*>(std::calloc(words, sizeof(std::uint32_t))));
    if (!block) throw std::bad_alloc();
    return block;
}

namespace {

std::uint32_t round_up(std::uint32_t value, std::uint32_t step) {
    return (value + step - 1) / step * step;
}

// One word the DMA puts into the buffer.  The host reads the buffer while
// the DMA goes on filling it (once round the ring it fills the block the
// host is looking at), so each word is stored whole, as the bus writes it,
// and the host loads it so (an atomic store and load, relaxed).
void dma_store(std::uint32_t& word, std::uint32_t value) {
    std::atomic_ref<std::uint32_t>(word).store(value, std::memory_order_relaxed);
}

}  // namespace

std::uint32_t StreamService::capture(std::uint32_t capture_mode) {
    captured = true;
    mode = capture_mode;
    return mode;
}

void StreamService::release() {
    captured = false;
    free_buffer();
}

bool StreamService::can_allocate(const KXL_StreamSetup* setup) const {
    return setup && setup->blockTable && setup->blockCount != 0 && setup->blockCount <= kMaxBlocks &&
           setup->blockSize != 0 && setup->blockSize <= kMaxBlockBytes && !allocated();
}

void StreamService::allocate(KXL_StreamSetup& setup, SimClock::time_point now) {
    const std::uint32_t bytes = round_up(setup.blockSize, kBlockAlignment);
    block_words = bytes / 4;
    for (std::uint32_t i = 0; i < setup.blockCount; ++i) {
        blocks.push_back(allocate_stream_block(block_words));
        setup.blockTable[i] = blocks.back().get();
    }
    setup.blockSize = bytes;
    filled = reported = 0;
    fill_words = 0;
    state_requests = 0;
    ++generation;
    running = mode == STREAM_MODE_RUNNING;  // the board's source runs from here on
    source_start = now;
    source_base = 0;
}

void StreamService::free_buffer() {
    running = false;
    blocks.clear();
    ++generation;
}

void StreamService::start(SimClock::time_point now, double rate) {
    if (mode == STREAM_MODE_RUNNING) run_source(now, rate);
    running = true;
    ++generation;
    fill_words = 0;
    timeline.restart();
    source_start = now;
    source_base = filled;
}

void StreamService::stop(SimClock::time_point now, double rate) {
    if (mode == STREAM_MODE_RUNNING) run_source(now, rate);
    running = false;
    ++generation;
}

// The words run on from block to block.  Of a long stretch only the last
// buffer's worth is written, as the earlier blocks were overwritten.
void StreamService::run_source(SimClock::time_point now, double rate) {
    const SimClock::duration block_time = transfer_time(block_words * 4ull, rate);
    const std::uint64_t target = source_base + static_cast<std::uint64_t>((now - source_start) / block_time);
    const std::uint64_t first = std::max(filled, target - std::min<std::uint64_t>(target, blocks.size()));
    for (std::uint64_t b = first; b < target; ++b) {
        std::uint32_t* words = block(b);
        const auto start = static_cast<std::uint32_t>((b - source_base) * block_words);
        for (std::uint32_t i = 0; i < block_words; ++i) dma_store(words[i], start + i);
    }
    if (target > filled) {
        filled = target;
        fill_words = 0;
    }
}

SimClock::time_point StreamService::next_source_block(double rate) const {
    const auto count = static_cast<SimClock::rep>(filled - source_base + 1);
    return source_start + count * transfer_time(block_words * 4ull, rate);
}

void StreamService::report(KXL_StreamState& state, bool numbers_wrap) {
    ++state_requests;
    reported = filled;
    const auto count = static_cast<std::uint32_t>(blocks.size());
    const auto last = static_cast<std::uint32_t>(filled - 1);
    state.lastBlock = numbers_wrap ? last % count : last;
    state.filledBlocks = static_cast<std::uint32_t>(filled);
    state.offset = fill_words * 4;
    state.state = kStateAllocated | (running ? kStateRunning : 0);
}

// Each piece goes into the block being filled, whole words at a time.
std::size_t StreamService::put(std::span<const std::uint32_t> words) {
    const std::size_t n = std::min<std::size_t>(words.size(), block_words - fill_words);
    std::uint32_t* to = block(filled) + fill_words;
    for (std::size_t i = 0; i < n; ++i) dma_store(to[i], words[i]);
    fill_words += static_cast<std::uint32_t>(n);
    return n;
}

// A stop or a new buffer meanwhile loses the piece; a block counts as
// filled when its last word is in.
bool StreamService::piece_done(std::uint64_t piece_generation) {
    if (piece_generation != generation || fill_words != block_words) return false;
    ++filled;
    fill_words = 0;
    return true;
}

}  // namespace kxlsim
