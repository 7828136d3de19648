// The PLD's data path to the DSP: the control register and data port on the
// DSP's external bus (dsp_memory_map.h), the PLD's test pattern generator,
// and the data lines between PLD and DSP with the faults the board
// description gives ([pld]).
#ifndef KXLSIM_PLD_DATA_PATH_H
#define KXLSIM_PLD_DATA_PATH_H

#include <cstdint>

namespace kxlsim {

class PldDataPath {
public:
    PldDataPath() = default;
    PldDataPath(std::uint32_t stuck_low_lines, std::uint32_t stuck_high_lines);

    // The DSP was reset: no source selected.
    void reset();

    // The control register: selects the source of the data port.
    void write_control(std::uint32_t value);
    std::uint32_t control() const { return control_; }

    // One read of the data port: the selected source's next word as the
    // data lines carry it.
    std::uint32_t read_data();

private:
    std::uint32_t next_pattern_word();

    std::uint32_t stuck_low_ = 0;   // data lines stuck at 0
    std::uint32_t stuck_high_ = 0;  // data lines stuck at 1
    std::uint32_t control_ = 0;

    // The test pattern generator: a shift register filling with ones from
    // bit 0 over 64 words, sent as is in one half of each 128-word frame and
    // inverted in the other.
    std::uint32_t ones_ = 0;
    unsigned step_ = 0;      // 0 to 63 within the half frame
    bool inverted_ = false;  // the second half of the frame
};

}  // namespace kxlsim

#endif  // KXLSIM_PLD_DATA_PATH_H
