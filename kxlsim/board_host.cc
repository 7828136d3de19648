// The board's host interface beyond the basic ports: the time every
// transfer takes, the host port's and the DPRAM's faults, and the host
// FIFO on both of its sides.
#include <algorithm>
#include <bit>
#include <cstring>

#include "kxlsim/board_state.h"
#include "kxlsim/dsp_memory_map.h"
#include "protocol/host_words.h"

namespace kxlsim {

std::int32_t Board::take_transfer_time(std::unique_lock<std::mutex>& lock, HostPath path, std::uint64_t bytes,
                                       SimClock::time_point asked_at) {
    const SimClock::time_point done =
        s_->host_timeline.schedule(path, transfer_time(bytes, s_->host.rates[path]), asked_at);
    const SimClock::duration slack = wake_slack(s_->host_timeline);
    return wait_until(lock, host_cv_, done, slack, [&] { return s_->closed; }) ? kOk : kClosed;
}

std::uint32_t Board::host_port_address(std::uint32_t address) const {
    return address & ~s_->host.host_port_stuck_low_address_bits;
}

std::uint32_t* Board::dpram_block(std::uint32_t offset, std::uint32_t bytes) {
    const HostInterfaceDescription& h = s_->host;
    if (std::endian::native != std::endian::little || offset % 4 || bytes % 4 || !s_->dpram_present ||
        s_->dpram_stuck_low || !h.dpram_dead_words.empty() || h.dpram_flaky_word)
        return nullptr;
    return s_->dpram.data() + offset / 4;
}

// One host read of a DPRAM word, with the description's faults.
std::uint32_t Board::dpram_read_word(std::uint32_t byte_offset) {
    if (!s_->dpram_present) return dsp_map::kOpenBus;
    const std::uint32_t& word = dpram_word(byte_offset);
    const auto index = static_cast<std::uint32_t>(&word - s_->dpram.data());
    const auto& dead = s_->host.dpram_dead_words;
    if (std::find(dead.begin(), dead.end(), index) != dead.end()) return dsp_map::kOpenBus;
    if (s_->host.dpram_flaky_word == index && ++s_->dpram_flaky_word_reads == s_->host.dpram_flaky_read)
        return dsp_map::kOpenBus;
    return word;
}

// ---------------------------------------------------------------------------
// Host FIFO, PCI side.  A call moves its whole size at once; the size is a
// whole number of words and at most half the FIFO, so that the host and the
// DSP, which moves half a FIFO at a time, never wait for each other.

std::int32_t Board::read_fifo(std::int32_t fifo, void* buf, std::uint32_t size, std::int32_t timeout_ms) {
    return fifo_call(true, fifo, static_cast<std::uint32_t*>(buf), size, timeout_ms);
}

std::int32_t Board::write_fifo(std::int32_t fifo, const void* buf, std::uint32_t size,
                               std::int32_t timeout_ms) {
    // Only read from.
    return fifo_call(false, fifo, static_cast<std::uint32_t*>(const_cast<void*>(buf)), size, timeout_ms);
}

std::int32_t Board::fifo_call(bool to_pc, std::int32_t fifo, std::uint32_t* words, std::uint32_t size,
                              std::int32_t timeout_ms) {
    const SimClock::time_point asked_at = SimClock::now();
    const std::size_t count = size / 4;
    if (fifo != HOST_FIFO_NUMBER || size % 4 || count > HostFifo::kDepthWords / 2 || (!words && size) ||
        timeout_ms < -1)
        return kFailed;
    std::unique_lock lock(mutex_);
    if (s_->closed) return kFailed;
    HostFifo& f = s_->fifo;
    switch (wait_host(lock, timeout_ms, [&] { return f.host_can_move(to_pc, count); })) {
        case Wait::Closed:
            return kClosed;
        case Wait::TimedOut:
            return kTimedOut;
        case Wait::Ready:
            break;
    }
    // Wake the DSP only once what it waits for is there.
    if (f.host_move(to_pc, words, count)) dsp_cv_.notify_all();
    return take_transfer_time(lock, f.host_path(to_pc), size, asked_at);
}

// ---------------------------------------------------------------------------
// Host FIFO, DSP side: the FIFO moves the words; the board waits and wakes.

void Board::dsp_write_fifo(std::unique_lock<std::mutex>& lock, const DspRun& run, HostFifoPort port,
                           std::span<const std::uint32_t> words) {
    s_->fifo.dsp_write(
        port, words, [&](auto ready) { dsp_wait(lock, run, ready); }, [&] { host_cv_.notify_all(); });
}

void Board::dsp_read_fifo(std::unique_lock<std::mutex>& lock, const DspRun& run, HostFifoPort port,
                          std::span<std::uint32_t> words) {
    s_->fifo.dsp_read(
        port, words, [&](auto ready) { dsp_wait(lock, run, ready); }, [&] { host_cv_.notify_all(); });
}

}  // namespace kxlsim
