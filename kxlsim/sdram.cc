/*
 * Models a word memory whose faults act at two points: stuck address lines change which cell an
 * access reaches, while stuck cells change only what a read returns. Writes store the value as
 * given, in pages created on demand, and reads pass the stored word through the stuck bits. The
 * block forms copy page by page, or fall back to the single-word forms when an address line is
 * stuck.
 */
#include "kxlsim/sdram.h"

#include <algorithm>

#include "kxlsim/dsp_memory_map.h"

namespace kxlsim {

// The page count rounds up, so 0x10001 words get two page slots, all null at first.
Sdram::Sdram(std::uint32_t words, const std::vector<StuckCell>& stuck_cells,
             std::uint32_t stuck_low_address_bits)
    : words_(words),
      pages_((std::size_t{words} + kPageWords - 1) / kPageWords),
      stuck_(stuck_cells, dsp_map::kSdramBase),
      stuck_low_address_bits_(stuck_low_address_bits) {}

std::uint32_t* Sdram::page_for_writing(std::uint32_t place) {
    auto& page = pages_[place / kPageWords];
    if (!page) page = std::make_unique<std::uint32_t[]>(kPageWords);  // zeroed
    return page.get();
}

std::uint32_t Sdram::read(std::uint32_t index) const {
    const std::uint32_t at = place(index);
    const auto& page = pages_[at / kPageWords];
    // A missing page counts as 0 but still goes through the stuck bits, so a cell stuck at 1 shows
    // before any write.
    return stuck_.read(at, page ? page[at % kPageWords] : 0);
}

void Sdram::write(std::uint32_t index, std::uint32_t value) {
    const std::uint32_t at = place(index);
    page_for_writing(at)[at % kPageWords] = value;
}

void Sdram::read(std::uint32_t index, std::uint32_t* words, std::size_t n) const {
    if (stuck_low_address_bits_) {
        for (std::size_t i = 0; i < n; ++i) words[i] = read(index + static_cast<std::uint32_t>(i));
        return;
    }
    for (std::size_t done = 0; done < n;) {
        const std::uint32_t at = index + static_cast<std::uint32_t>(done);
        // Stops at the page end: 0x200 words from 0xFF00 move as 0x100 from page 0, then 0x100
        // from page 1.
        const std::size_t part = std::min<std::size_t>(n - done, kPageWords - at % kPageWords);
        if (const auto& page = pages_[at / kPageWords])
            std::copy_n(page.get() + at % kPageWords, part, words + done);
        else
            std::fill_n(words + done, part, 0u);
        done += part;
    }
    // The plain index names the cell here, as no address line is stuck on this path.
    stuck_.read(index, words, n);
}

void Sdram::write(std::uint32_t index, const std::uint32_t* words, std::size_t n) {
    if (stuck_low_address_bits_) {
        // Words that land on one cell: the last one written stays.
        for (std::size_t i = 0; i < n; ++i) write(index + static_cast<std::uint32_t>(i), words[i]);
        return;
    }
    for (std::size_t done = 0; done < n;) {
        const std::uint32_t at = index + static_cast<std::uint32_t>(done);
        const std::size_t part = std::min<std::size_t>(n - done, kPageWords - at % kPageWords);
        std::copy_n(words + done, part, page_for_writing(at) + at % kPageWords);
        done += part;
    }
}

}  // namespace kxlsim
