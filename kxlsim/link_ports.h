// The DSP's three external link ports and the cable the operator fits
// between two of them.
//
// A program enables the two ports it tests; the simulated operator has
// joined them with a cable, whose condition the board description gives per
// pair ([links]): fitted and sound, missing, noisy or with data lines 0 and
// 1 crossed.  Words sent out of one port cross the cable into the other's
// receive buffer.  With no cable, or with a port not joined to another
// enabled one, nothing crosses and the sender waits for ever.
#ifndef KXLSIM_LINK_PORTS_H
#define KXLSIM_LINK_PORTS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "kxlsim/description/description.h"
#include "kxlsim/dsp_memory_map.h"

namespace kxlsim {

class LinkPorts {
public:
    LinkPorts() = default;
    explicit LinkPorts(const Description& d);

    // The DSP was reset: ports disabled, buffers empty.
    void reset();

    // Ports are numbered 1 to kLinkPortCount; false for any other number.
    bool enable(unsigned port);

    // Sends the words across the cable into the far port's receive buffer;
    // false when no cable carries them (nothing is sent).
    bool send(unsigned port, std::span<const std::uint32_t> words);

    // Words waiting in a port's receive buffer, and taking them out.
    std::size_t waiting(unsigned port) const;
    void take(unsigned port, std::span<std::uint32_t> words);

    // One bit in this many words is flipped on a noisy cable.
    static constexpr std::uint64_t kNoisyCableInterval = 1000;

private:
    enum class Cable { Sound, Missing, Noisy, Crossed };
    static constexpr unsigned kPairs = 3;  // 1-2, 1-3, 2-3

    static bool valid(unsigned port) { return port >= 1 && port <= dsp_map::kLinkPortCount; }
    static unsigned pair_of(unsigned a, unsigned b);
    std::uint32_t carry(unsigned pair, std::uint32_t word);

    std::array<Cable, kPairs> cables_{};
    std::array<bool, dsp_map::kLinkPortCount> enabled_{};
    std::array<std::deque<std::uint32_t>, dsp_map::kLinkPortCount> received_;
    std::array<std::uint64_t, kPairs> carried_{};  // words each cable carried since the reset
};

}  // namespace kxlsim

#endif  // KXLSIM_LINK_PORTS_H
