/*
 * Keeps the DSP's blocks end to end in one array and turns a DSP address into a place in it. The
 * single-word calls do that lookup themselves and return false when it fails, while the bulk calls
 * rely on holds() having been true for the range. Writes store the plain value; the stuck cells
 * act on reads only.
 */
#include "kxlsim/internal_memory.h"

#include <algorithm>

#include "kxlsim/dsp_memory_map.h"
#include "protocol/board_memory.h"

namespace kxlsim {

namespace map = dsp_map;

namespace {

// Stuck cells are given by DSP address; they are kept by place.
std::vector<StuckCell> by_place(std::vector<StuckCell> cells) {
    for (StuckCell& cell : cells)
        for (std::uint32_t block = 0; block < INTERNAL_BLOCK_COUNT; ++block) {
            const std::uint32_t base = map::kInternalBlockBase[block];
            if (cell.address >= base && cell.address - base < INTERNAL_BLOCK_WORDS) {
                cell.address = block * INTERNAL_BLOCK_WORDS + (cell.address - base);
                // Stops here because the address is now a place, which a later block's range could
                // match again.
                break;
            }
        }
    return cells;
}

}  // namespace

InternalMemory::InternalMemory(const std::vector<StuckCell>& stuck)
    : words_(std::size_t{INTERNAL_BLOCK_COUNT} * INTERNAL_BLOCK_WORDS, 0), stuck_(by_place(stuck), 0) {}

std::optional<std::size_t> InternalMemory::place(std::uint32_t address) {
    for (std::uint32_t block = 0; block < INTERNAL_BLOCK_COUNT; ++block) {
        const std::uint32_t base = map::kInternalBlockBase[block];
        // Testing address >= base first keeps the unsigned subtraction from wrapping.
        if (address >= base && address - base < INTERNAL_BLOCK_WORDS)
            return std::size_t{block} * INTERNAL_BLOCK_WORDS + (address - base);
    }
    return std::nullopt;
}

bool InternalMemory::holds(std::uint32_t address, std::uint64_t words) const {
    // The sums are 64 bits wide: in 32 bits, 0xFFFFFFFF plus 2 words would wrap to 1 and pass.
    for (std::uint32_t base : map::kInternalBlockBase)
        if (address >= base && std::uint64_t{address} + words <= std::uint64_t{base} + INTERNAL_BLOCK_WORDS)
            return true;
    return false;
}

bool InternalMemory::read(std::uint32_t address, std::uint32_t& value) const {
    const auto at = place(address);
    if (!at) return false;
    value = stuck_.read(static_cast<std::uint32_t>(*at), words_[*at]);
    return true;
}

bool InternalMemory::write(std::uint32_t address, std::uint32_t value) {
    const auto at = place(address);
    if (!at) return false;
    words_[*at] = value;
    return true;
}

void InternalMemory::read(std::uint32_t address, std::uint32_t* words, std::size_t n) const {
    // Must come before the lookup: holds() accepts an empty range just past a block's end, where
    // place() has nothing to dereference.
    if (n == 0) return;
    const std::size_t at = *place(address);
    std::copy_n(words_.begin() + static_cast<std::ptrdiff_t>(at), n, words);
    stuck_.read(static_cast<std::uint32_t>(at), words, n);
}

void InternalMemory::write(std::uint32_t address, const std::uint32_t* words, std::size_t n) {
    if (n == 0) return;
    const std::size_t at = *place(address);
    std::copy_n(words, n, words_.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace kxlsim
