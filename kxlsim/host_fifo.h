// The host FIFO of the simulated KTR620PBX (KXL_readFIFO/KXL_writeFIFO,
// fifo HOST_FIFO_NUMBER): a queue of words each way between the PCI side
// and the DSP, whose DSP side is the DSP's bus interface or a link port.
// After a reset or a load both queues are empty and the DSP side is off;
// the program's first FIFO access turns it on for its port.  The DSP
// services the FIFO by its half-full flags, half a FIFO at a time.
#ifndef KXLSIM_HOST_FIFO_H
#define KXLSIM_HOST_FIFO_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kxlsim/description/host_description.h"
#include "kxlsim/dsp.h"

namespace kxlsim {

class WordQueue {
public:
    explicit WordQueue(std::size_t capacity) : words_(capacity) {}

    std::size_t size() const { return size_; }
    std::size_t room() const { return words_.size() - size_; }

    // At most room() words.
    void push(const std::uint32_t* in, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
            const std::size_t at = (head_ + size_) % words_.size();
            const std::size_t n = std::min(count - done, words_.size() - at);
            std::copy_n(in + done, n, words_.begin() + static_cast<std::ptrdiff_t>(at));
            size_ += n;
            done += n;
        }
    }

    // At most size() words.
    void pop(std::uint32_t* out, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(count - done, words_.size() - head_);
            std::copy_n(words_.begin() + static_cast<std::ptrdiff_t>(head_), n, out + done);
            head_ = (head_ + n) % words_.size();
            size_ -= n;
            done += n;
        }
    }

    void clear() { head_ = size_ = 0; }

private:
    std::vector<std::uint32_t> words_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// The board calls it with its mutex held; the DSP side's waits and the
// wake-ups of the other side are the board's, passed in.
struct HostFifo {
    static constexpr std::size_t kDepthWords = Dsp::kHostFifoWords;

    WordQueue to_host{kDepthWords};
    WordQueue to_dsp{kDepthWords};
    std::optional<HostFifoPort> dsp_side;  // off after a reset or load
    std::size_t dsp_awaits_room = 0;       // the DSP waits for this much room towards the PC
    std::size_t dsp_awaits_words = 0;      // the DSP waits for this many words from the PC

    void clear() {
        to_host.clear();
        to_dsp.clear();
        dsp_side.reset();
        dsp_awaits_room = dsp_awaits_words = 0;
    }

    // PCI side: a call of `count` words towards the PC (`to_pc`) or the DSP
    // can be made whole now.
    bool host_can_move(bool to_pc, std::size_t count) const {
        return dsp_side && (to_pc ? to_host.size() : to_dsp.room()) >= count;
    }
    // Makes it; true when the DSP now has what it waits for.
    bool host_move(bool to_pc, std::uint32_t* words, std::size_t count) {
        if (to_pc)
            to_host.pop(words, count);
        else
            to_dsp.push(words, count);
        return (dsp_awaits_room && to_host.room() >= dsp_awaits_room) ||
               (dsp_awaits_words && to_dsp.size() >= dsp_awaits_words);
    }
    // The path whose rate a call towards the PC or the DSP takes.
    HostPath host_path(bool to_pc) const {
        const bool link = *dsp_side == HostFifoPort::Link;
        return to_pc ? (link ? kFifoLinkRead : kFifoBusRead) : (link ? kFifoLinkWrite : kFifoBusWrite);
    }

    // DSP side, on `port`: half a FIFO at a time, as the half-full flags say.
    // wait_for(ready) waits until ready() holds; wake_host() tells the PCI
    // side that something changed.
    template <class WaitFor, class WakeHost>
    void dsp_write(HostFifoPort port, std::span<const std::uint32_t> words, WaitFor wait_for,
                   WakeHost wake_host) {
        dsp_side = port;
        wake_host();
        while (!words.empty()) {
            const std::size_t n = std::min(words.size(), kDepthWords / 2);
            dsp_awaits_room = n;
            wait_for([&] { return to_host.room() >= n; });
            dsp_awaits_room = 0;
            to_host.push(words.data(), n);
            words = words.subspan(n);
            wake_host();
        }
    }
    template <class WaitFor, class WakeHost>
    void dsp_read(HostFifoPort port, std::span<std::uint32_t> words, WaitFor wait_for, WakeHost wake_host) {
        dsp_side = port;
        wake_host();
        while (!words.empty()) {
            const std::size_t n = std::min(words.size(), kDepthWords / 2);
            dsp_awaits_words = n;
            wait_for([&] { return to_dsp.size() >= n; });
            dsp_awaits_words = 0;
            to_dsp.pop(words.data(), n);
            words = words.subspan(n);
            wake_host();
        }
    }
};

}  // namespace kxlsim

#endif  // KXLSIM_HOST_FIFO_H
