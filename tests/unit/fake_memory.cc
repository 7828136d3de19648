/*
 * Keeps written bytes in a vector and stuck bytes in a separate map that read lays over them last,
 * so a later write cannot change a stuck byte.
 */
#include "tests/unit/fake_memory.h"

#include <algorithm>
#include <cstring>

void FakeMemory::write(uint64_t at, const void* data, std::size_t bytes) {
    if (bytes == 0) return;
    if (bytes_.size() < at + bytes) bytes_.resize(at + bytes);
    std::memcpy(bytes_.data() + at, data, bytes);
}

void FakeMemory::read(uint64_t at, void* data, std::size_t bytes) const {
    if (bytes == 0) return;
    auto* out = static_cast<uint8_t*>(data);
    // Bytes past the vector's end read 0: with 6 bytes stored, reading 4 at 4 copies 2 and clears
    // 2.
    const uint64_t written = at < bytes_.size() ? std::min<uint64_t>(bytes, bytes_.size() - at) : 0;
    if (written > 0) std::memcpy(out, bytes_.data() + at, written);
    std::memset(out + written, 0, bytes - written);
    for (auto it = stuck_.lower_bound(at); it != stuck_.end() && it->first < at + bytes; ++it)
        out[it->first - at] = it->second;
}

void FakeMemory::stick(uint64_t at, uint32_t word) {
    for (uint64_t k = 0; k < 4; ++k) stuck_[at + k] = static_cast<uint8_t>(word >> (8 * k));
}
