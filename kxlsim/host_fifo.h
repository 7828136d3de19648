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
#include <vector>

#include "kxlsim/dsp.h"

namespace kxlsim {

class WordQueue {
public:
    explicit WordQueue(std::size_t capacity) : words_(capacity) {}

    std::size_t size() const { return size_; }
    std::size_t room() const { return words_.size() - size_; }

    // At most room() words.
    void push(const std::uint32_t *in, std::size_t count)
    {
        for (std::size_t done = 0; done < count;) {
            const std::size_t at = (head_ + size_) % words_.size();
            const std::size_t n = std::min(count - done, words_.size() - at);
            std::copy_n(in + done, n, words_.begin() + static_cast<std::ptrdiff_t>(at));
            size_ += n;
            done += n;
        }
    }

    // At most size() words.
    void pop(std::uint32_t *out, std::size_t count)
    {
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

struct HostFifo {
    static constexpr std::size_t kDepthWords = Dsp::kHostFifoWords;

    WordQueue to_host{kDepthWords};
    WordQueue to_dsp{kDepthWords};
    std::optional<HostFifoPort> dsp_side;   // off after a reset or load
    std::size_t dsp_awaits_room = 0;        // the DSP waits for this much room towards the PC
    std::size_t dsp_awaits_words = 0;       // the DSP waits for this many words from the PC

    void clear()
    {
        to_host.clear();
        to_dsp.clear();
        dsp_side.reset();
        dsp_awaits_room = dsp_awaits_words = 0;
    }
};

}  // namespace kxlsim

#endif  // KXLSIM_HOST_FIFO_H
