// The SDRAM probe that the SDRAM programs (csdram.ldr, sdramtst.ldr) share,
// as DSP programs share a routine of their run-time library.
#ifndef KXLSIM_SDRAM_PROBE_H
#define KXLSIM_SDRAM_PROBE_H

#include <cstdint>

#include "kxlsim/dsp.h"
#include "kxlsim/dsp_memory_map.h"

namespace kxlsim {

// True when SDRAM word `index` keeps both p and ~p.
inline bool sdram_word_present(Dsp& dsp, std::uint32_t index) {
    const std::uint32_t address = dsp_map::kSdramBase + index;
    const std::uint32_t pattern = 0x5AC3A53Cu ^ index;
    dsp.write(address, pattern);
    if (dsp.read(address) != pattern) return false;
    dsp.write(address, ~pattern);
    return dsp.read(address) == ~pattern;
}

// The largest n such that the words [0, n) at the SDRAM base are present,
// by a binary search up to the end of the SDRAM window: any size is found,
// 0 when there is none.
inline std::uint32_t sdram_present_words(Dsp& dsp) {
    // Invariant: words [0, low) are present; the size is at most high.
    std::uint32_t low = 0;
    std::uint32_t high = dsp_map::kSdramWindowWords;
    while (low < high) {
        const std::uint32_t candidate = low + (high - low + 1) / 2;
        if (sdram_word_present(dsp, candidate - 1))
            low = candidate;
        else
            high = candidate - 1;
    }
    return low;
}

}  // namespace kxlsim

#endif  // KXLSIM_SDRAM_PROBE_H
