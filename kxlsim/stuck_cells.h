// Memory cells with bits stuck at 0 or 1, as the board description gives
// them: whatever was written, a read of such a cell gives the stuck bits.
#ifndef KXLSIM_STUCK_CELLS_H
#define KXLSIM_STUCK_CELLS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kxlsim/description/description.h"

namespace kxlsim {

class StuckCells {
public:
    StuckCells() = default;
    // `offset` is subtracted from each cell's address: the cells are kept by
    // their index in the memory they belong to.
    StuckCells(const std::vector<StuckCell>& cells, std::uint32_t offset) {
        for (const StuckCell& c : cells) {
            const std::uint32_t index = c.address - offset;
            auto at = std::lower_bound(cells_.begin(), cells_.end(), index,
                                       [](const Cell& cell, std::uint32_t i) { return cell.index < i; });
            if (at == cells_.end() || at->index != index) at = cells_.insert(at, Cell{index, 0, 0});
            (c.stuck_at_one ? at->high : at->low) |= c.bits;
            (c.stuck_at_one ? at->low : at->high) &= ~c.bits;  // the later entry wins a bit
        }
    }

    bool empty() const { return cells_.empty(); }

    // What a read of the word at `index` gives when it holds `stored`.
    std::uint32_t read(std::uint32_t index, std::uint32_t stored) const {
        if (cells_.empty()) return stored;
        auto at = first_at_or_after(index);
        return at != cells_.end() && at->index == index ? apply(*at, stored) : stored;
    }

    // The same for the words [index, index + n) read into `words`.
    void read(std::uint32_t index, std::uint32_t* words, std::size_t n) const {
        for (auto at = first_at_or_after(index); at != cells_.end() && at->index - index < n; ++at)
            words[at->index - index] = apply(*at, words[at->index - index]);
    }

private:
    struct Cell {
        std::uint32_t index;
        std::uint32_t low;   // bits that read 0
        std::uint32_t high;  // bits that read 1
    };

    static std::uint32_t apply(const Cell& cell, std::uint32_t stored) {
        return (stored & ~cell.low) | cell.high;
    }

    std::vector<Cell>::const_iterator first_at_or_after(std::uint32_t index) const {
        return std::lower_bound(cells_.begin(), cells_.end(), index,
                                [](const Cell& cell, std::uint32_t i) { return cell.index < i; });
    }

    std::vector<Cell> cells_;
};

}  // namespace kxlsim

#endif  // KXLSIM_STUCK_CELLS_H
