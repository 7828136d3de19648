/*
 * Produces what the DSP reads at the data port: pattern or floating bus, then stuck lines. Each
 * control write restarts the pattern.
 */
#include "kxlsim/pld_data_path.h"

#include "kxlsim/dsp_memory_map.h"

namespace kxlsim {

namespace map = dsp_map;

PldDataPath::PldDataPath(std::uint32_t stuck_low_lines, std::uint32_t stuck_high_lines)
    : stuck_low_(stuck_low_lines), stuck_high_(stuck_high_lines) {}

void PldDataPath::reset() {
    write_control(map::kPldSourceNone);
}

void PldDataPath::write_control(std::uint32_t value) {
    control_ = value;
    ones_ = 0;
    step_ = 0;
    inverted_ = false;
}

std::uint32_t PldDataPath::next_pattern_word() {
    // Words run 0, 1, 3, 7 up to all ones at word 32, hold until word 63, then repeat inverted.
    const std::uint32_t word = inverted_ ? ~ones_ : ones_;
    ones_ = ones_ << 1 | 1;
    if (++step_ == 64) {
        step_ = 0;
        ones_ = 0;
        inverted_ = !inverted_;
    }
    return word;
}

std::uint32_t PldDataPath::read_data() {
    // Without a source nothing drives the lines: the bus floats.
    const std::uint32_t word = control_ == map::kPldSourceTestPattern ? next_pattern_word() : map::kOpenBus;
    // A line stuck both ways reads 1.
    return (word & ~stuck_low_) | stuck_high_;
}

}  // namespace kxlsim
