// The stream service of the simulated KTR620PBX (KXL_serviceList,
// KXL_capture, KXL_ctrl with the KXLctrl_STREAM_CBUF_ codes, KXL_release):
// a cyclic buffer of blocks in PC memory that the board fills by DMA, block
// after block, at the stream rate.  In capture mode STREAM_MODE_OWN the
// running DSP program feeds the stream once the host has started it; in
// STREAM_MODE_RUNNING the stream runs on its own, fed by the board's test
// counter, from the buffer set-up on.
#ifndef KXLSIM_STREAM_SERVICE_H
#define KXLSIM_STREAM_SERVICE_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "kxlsim/transfer_timing.h"
#include "protocol/kxl.h"
#include "protocol/stream_modes.h"

namespace kxlsim {

// A block of the cyclic buffer: zeroed memory that the system hands out
// untouched (calloc), as the pages of locked DMA memory come, so that
// setting up a large buffer costs nothing until the stream fills it.
struct FreeStreamBlock {
    void operator()(std::uint32_t* block) const { std::free(block); }
};
using StreamBlock = std::unique_ptr<std::uint32_t[], FreeStreamBlock>;
// A zeroed block of `words`; throws std::bad_alloc when there is no room.
StreamBlock allocate_stream_block(std::size_t words);

struct StreamService {
    static constexpr const char* kName = "STREAM0";
    static constexpr std::uint32_t kMaxBlocks = 128;
    static constexpr std::uint32_t kMaxBlockBytes = 0x1000000;
    static constexpr std::uint32_t kBlockAlignment = 0x1000;  // block sizes are rounded up to pages
    // State word bits (field 3 of the state record).
    static constexpr std::uint32_t kStateAllocated = 0x1;
    static constexpr std::uint32_t kStateRunning = 0x2;

    bool captured = false;
    std::uint32_t mode = STREAM_MODE_OWN;  // as KXL_capture reported it
    std::vector<StreamBlock> blocks;       // the cyclic buffer
    std::uint32_t block_words = 0;
    bool running = false;          // blocks are being filled
    std::uint64_t generation = 0;  // changes with the buffer and with every start and stop
    std::uint64_t filled = 0;      // blocks filled since the buffer was set up
    std::uint32_t fill_words = 0;  // words in the block being filled
    std::uint64_t reported = 0;    // `filled` at the last state request
    std::uint32_t state_requests = 0;
    Timeline timeline;  // of the DMA engine
    // STREAM_MODE_RUNNING: the board's own source, a word counter.
    SimClock::time_point source_start{};
    std::uint64_t source_base = 0;  // `filled` when the source started

    StreamService() = default;
    StreamService(const StreamService&) = delete;
    StreamService& operator=(const StreamService&) = delete;
    // A buffer not given back (KXLctrl_STREAM_CBUF_FREE) before the board
    // is closed stays mapped until the process ends, as locked DMA memory
    // does: the host may still be reading a block when the board goes.
    ~StreamService();

    bool allocated() const { return !blocks.empty(); }
    std::uint32_t* block(std::uint64_t number) { return blocks[number % blocks.size()].get(); }

    // KXL_capture in `mode`; gives the mode.
    std::uint32_t capture(std::uint32_t capture_mode);
    // KXL_release: the buffer goes with the service.
    void release();

    // KXLctrl_STREAM_CBUF_ALLOC: the set-up asks for a buffer this service
    // can give, and it has none yet.
    bool can_allocate(const KXL_StreamSetup* setup) const;
    // Sets up the buffer `setup` asks for at `now`, fills in its block table
    // and rounded block size; throws std::bad_alloc when there is no room.
    void allocate(KXL_StreamSetup& setup, SimClock::time_point now);
    // KXLctrl_STREAM_CBUF_FREE.
    void free_buffer();
    // KXLctrl_STREAM_CBUF_START and _STOP at `now`, the stream running at
    // `rate` MB/s.
    void start(SimClock::time_point now, double rate);
    void stop(SimClock::time_point now, double rate);

    // STREAM_MODE_RUNNING: the blocks the board's counter has filled by `now`.
    void run_source(SimClock::time_point now, double rate);
    // STREAM_MODE_RUNNING: when the board's counter fills its next block.
    SimClock::time_point next_source_block(double rate) const;
    // A block has been filled since the last state request.
    bool has_news() const { return filled != reported; }
    // Answers a state request: the last block filled (numbered within the
    // buffer when `numbers_wrap`), how many, and how far the next one is.
    void report(KXL_StreamState& state, bool numbers_wrap);

    // The DSP's DMA (STREAM_MODE_OWN): the stream takes words now.
    bool takes_dsp_words() const { return running && mode == STREAM_MODE_OWN && allocated(); }
    // Puts the first words of `words` that fit into the block being filled;
    // gives how many.
    std::size_t put(std::span<const std::uint32_t> words);
    // The piece put while the buffer was at `piece_generation` has taken
    // its time: true when it filled its block.
    bool piece_done(std::uint64_t piece_generation);
};

}  // namespace kxlsim

#endif  // KXLSIM_STREAM_SERVICE_H
