// The board's side of the stream service (stream_service.h): its calls
// under the board's mutex, the description's faults, and the waits of the
// host and of the DSP's DMA.
#include <algorithm>
#include <cstring>

#include "kxlsim/board_state.h"

namespace kxlsim {

std::int32_t Board::list_services(KXL_ServiceItem* list, std::uint32_t capacity, std::uint32_t* count) {
    if (!count || (capacity && !list)) return kFailed;
    std::lock_guard lock(mutex_);
    if (s_->closed) return kFailed;
    *count = 1;
    if (capacity) {
        list[0] = KXL_ServiceItem{};
        std::strncpy(list[0].name, StreamService::kName, sizeof list[0].name - 1);
        list[0].attributes = 1;  // a stream from the board to the PC
    }
    return kOk;
}

// A service is captured by one owner at a time; a busy one fails at once.
std::int32_t Board::capture_stream(std::uint32_t* mode, const char* service) {
    if (!mode || !service || std::strcmp(service, StreamService::kName) != 0) return kFailed;
    std::lock_guard lock(mutex_);
    StreamService& st = s_->stream;
    if (s_->closed || st.captured) return kFailed;
    if (s_->host.stream_capture_status < 0) return s_->host.stream_capture_status;
    *mode = st.capture(s_->host.stream_capture_mode);
    return kOk;
}

std::int32_t Board::release_stream() {
    std::lock_guard lock(mutex_);
    StreamService& st = s_->stream;
    if (s_->closed || !st.captured) return kFailed;
    st.release();
    return kOk;
}

std::int32_t Board::control_stream(std::uint32_t code, void* arg) {
    std::unique_lock lock(mutex_);
    StreamService& st = s_->stream;
    if (s_->closed || !st.captured) return kFailed;
    const SimClock::time_point now = SimClock::now();
    switch (code) {
        case KXLctrl_STREAM_CBUF_ALLOC: {
            auto* setup = static_cast<KXL_StreamSetup*>(arg);
            if (!st.can_allocate(setup)) return kFailed;
            if (s_->host.stream_alloc_status < 0) return s_->host.stream_alloc_status;
            st.allocate(*setup, now);
            return kOk;
        }
        case KXLctrl_STREAM_CBUF_FREE:
            if (!st.allocated()) return kFailed;
            st.free_buffer();
            return kOk;
        case KXLctrl_STREAM_CBUF_START:
            if (!st.allocated() || !arg) return kFailed;
            if (s_->host.stream_start_status < 0) return s_->host.stream_start_status;
            st.start(now, s_->host.stream_rate);
            dsp_cv_.notify_all();
            return kOk;
        case KXLctrl_STREAM_CBUF_STOP:
            if (!st.allocated()) return kFailed;
            st.stop(now, s_->host.stream_rate);
            return kOk;
        case KXLctrl_STREAM_CBUF_STATE:
            if (!arg || !st.allocated()) return kFailed;
            return stream_state(*static_cast<KXL_StreamState*>(arg), lock);
        default:
            return kFailed;
    }
}

// Waits, up to the record's time-out in ms, for a block filled since the
// last request, then fills in the record.
std::int32_t Board::stream_state(KXL_StreamState& state, std::unique_lock<std::mutex>& lock) {
    StreamService& st = s_->stream;
    const HostInterfaceDescription& h = s_->host;
    if (h.stream_state_status < 0 && st.state_requests >= h.stream_state_failures_after)
        return h.stream_state_status;
    const SimClock::time_point deadline =
        SimClock::now() + std::chrono::milliseconds(std::min<std::uint32_t>(state.timeout, 0x7FFFFFFF));
    const bool own_source = st.mode == STREAM_MODE_RUNNING;
    for (;;) {
        const SimClock::time_point now = SimClock::now();
        if (own_source && st.running) st.run_source(now, h.stream_rate);
        if (st.has_news()) break;
        if (now >= deadline) return kTimedOut;
        SimClock::time_point wake = deadline;
        if (own_source && st.running) wake = std::min(wake, st.next_source_block(h.stream_rate));
        host_cv_.wait_until(lock, wake);
        if (s_->closed || !st.allocated()) return s_->closed ? kClosed : kFailed;
    }
    st.report(state, h.stream_block_numbers_wrap);
    return kOk;
}

// The DMA from the DSP: words go into the block being filled, each piece
// taking the stream's time; a block counts as filled when its last word is
// in.  A stop or a new buffer meanwhile loses the piece under way.
void Board::dsp_write_stream(std::unique_lock<std::mutex>& lock, const DspRun& run,
                             std::span<const std::uint32_t> words) {
    StreamService& st = s_->stream;
    while (!words.empty()) {
        dsp_wait(lock, run, [&] { return st.takes_dsp_words(); });
        const std::uint64_t generation = st.generation;
        const std::size_t n = st.put(words);
        words = words.subspan(n);
        const SimClock::time_point done =
            st.timeline.schedule(0, transfer_time(n * 4, s_->host.stream_rate), SimClock::now());
        set_dsp_computing(false);  // the DMA engine works; the program waits for it
        if (!wait_until(lock, dsp_cv_, done, wake_slack(st.timeline), [&] { return run.stop; }))
            throw ProgramStopped{};
        set_dsp_computing(true);
        if (st.piece_done(generation)) host_cv_.notify_all();
    }
}

}  // namespace kxlsim
