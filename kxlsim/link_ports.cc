/*
 * Moves words from one enabled port into the receive buffer of the other, changed as the cable
 * between them would change them. The constructor sets the cables, enable() decides which ports
 * are joined, send() passes words through carry(), and waiting() and take() empty the buffer.
 */
#include "kxlsim/link_ports.h"

#include <algorithm>
#include <string>

namespace kxlsim {

LinkPorts::LinkPorts(const Description& d) {
    auto mark = [&](const std::vector<std::string>& pairs, Cable cable) {
        // A pair reads like "1-3": characters 0 and 2 are the ports.
        for (const std::string& pair : pairs)
            cables_[pair_of(static_cast<unsigned>(pair[0] - '0'), static_cast<unsigned>(pair[2] - '0'))] =
                cable;
    };
    mark(d.links_noisy_cables, Cable::Noisy);
    mark(d.links_crossed_cables, Cable::Crossed);
    // Marked last, so a pair listed more than once ends up missing.
    mark(d.links_missing_cables, Cable::Missing);
}

unsigned LinkPorts::pair_of(unsigned a, unsigned b) {
    // 1-2 -> 0, 1-3 -> 1, 2-3 -> 2
    return std::min(a, b) + std::max(a, b) - 3;
}

// The cables stay; the restarted counts make noise hit the same words again.
void LinkPorts::reset() {
    enabled_.fill(false);
    for (auto& buffer : received_) buffer.clear();
    carried_.fill(0);
}

bool LinkPorts::enable(unsigned port) {
    if (!valid(port)) return false;
    enabled_[port - 1] = true;
    return true;
}

std::uint32_t LinkPorts::carry(unsigned pair, std::uint32_t word) {
    const std::uint64_t n = ++carried_[pair];
    switch (cables_[pair]) {
        case Cable::Noisy:
            // Word 1000 has bit 0 flipped, word 2000 bit 1, word 33000 bit 0 again.
            if (n % kNoisyCableInterval == 0)
                word ^= 1u << (n / kNoisyCableInterval - 1) % 32;  // each time the next bit
            return word;
        case Cable::Crossed:  // data lines 0 and 1 swapped in every nibble
            // For example, nibble 0x1 becomes 0x2 and 0x6 becomes 0x5.
            return (word & 0xCCCCCCCCu) | (word & 0x11111111u) << 1 | (word & 0x22222222u) >> 1;
        default:
            return word;
    }
}

bool LinkPorts::send(unsigned port, std::span<const std::uint32_t> words) {
    if (!valid(port) || !enabled_[port - 1]) return false;
    // The cable joins this port with the other enabled one, if there is
    // exactly one.
    unsigned far = 0;
    for (unsigned p = 1; p <= dsp_map::kLinkPortCount; ++p)
        if (p != port && enabled_[p - 1]) far = far == 0 ? p : ~0u;
    if (far == 0 || far == ~0u) return false;
    const unsigned pair = pair_of(port, far);
    if (cables_[pair] == Cable::Missing) return false;
    for (std::uint32_t word : words) received_[far - 1].push_back(carry(pair, word));
    return true;
}

std::size_t LinkPorts::waiting(unsigned port) const {
    return valid(port) ? received_[port - 1].size() : 0;
}

// The port must be valid and hold at least words.size() words.
void LinkPorts::take(unsigned port, std::span<std::uint32_t> words) {
    auto& buffer = received_[port - 1];
    std::copy_n(buffer.begin(), words.size(), words.begin());
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(words.size()));
}

}  // namespace kxlsim
