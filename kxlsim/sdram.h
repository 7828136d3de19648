// The SDRAM on the DSP bus (dsp_memory_map.h): the fitted words, kept in
// pages that are allocated when first written (a word never written reads
// 0), with the stuck cells and stuck address lines the board description
// gives ([sdram]).  Blocks of words move whole; with stuck address lines
// they move word by word, as the bus moves them.
#ifndef KXLSIM_SDRAM_H
#define KXLSIM_SDRAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kxlsim/description/description.h"
#include "kxlsim/stuck_cells.h"

namespace kxlsim {

class Sdram {
public:
    Sdram() = default;
    // `stuck_cells` by DSP word address.
    Sdram(std::uint32_t words, const std::vector<StuckCell>& stuck_cells,
          std::uint32_t stuck_low_address_bits);

    std::uint32_t words() const { return words_; }
    // Stuck address lines make several words one cell.
    bool repeats() const { return stuck_low_address_bits_ != 0; }

    // Word `index`, below words().
    std::uint32_t read(std::uint32_t index) const;
    void write(std::uint32_t index, std::uint32_t value);

    // Words [index, index + n), all below words().
    void read(std::uint32_t index, std::uint32_t* words, std::size_t n) const;
    void write(std::uint32_t index, const std::uint32_t* words, std::size_t n);

private:
    static constexpr std::uint32_t kPageWords = 0x10000;

    // The cell that answers word `index`: the SDRAM sees its stuck address
    // bits as 0.
    std::uint32_t place(std::uint32_t index) const { return index & ~stuck_low_address_bits_; }
    std::uint32_t* page_for_writing(std::uint32_t place);

    std::uint32_t words_ = 0;
    std::vector<std::unique_ptr<std::uint32_t[]>> pages_;
    StuckCells stuck_;  // by word index
    std::uint32_t stuck_low_address_bits_ = 0;
};

}  // namespace kxlsim

#endif  // KXLSIM_SDRAM_H
