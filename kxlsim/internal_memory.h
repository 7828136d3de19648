// The DSP's internal memory: three blocks of 64K words (protocol/board_memory.h),
// with the stuck cells the board description gives ([internal]).
#ifndef KXLSIM_INTERNAL_MEMORY_H
#define KXLSIM_INTERNAL_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kxlsim/description/description.h"
#include "kxlsim/stuck_cells.h"

namespace kxlsim {

class InternalMemory {
public:
    explicit InternalMemory(const std::vector<StuckCell>& stuck = {});

    // True when the words [address, address + words) lie in one block.
    bool holds(std::uint32_t address, std::uint64_t words) const;

    // One word; false when no block decodes the address.
    bool read(std::uint32_t address, std::uint32_t& value) const;
    bool write(std::uint32_t address, std::uint32_t value);

    // Words [address, address + n), which must lie in one block (holds()).
    void read(std::uint32_t address, std::uint32_t* words, std::size_t n) const;
    void write(std::uint32_t address, const std::uint32_t* words, std::size_t n);

private:
    // The word's place in words_, when a block decodes the address.
    static std::optional<std::size_t> place(std::uint32_t address);

    std::vector<std::uint32_t> words_;  // the blocks one after another
    StuckCells stuck_;                  // by place
};

}  // namespace kxlsim

#endif  // KXLSIM_INTERNAL_MEMORY_H
