#include "kxlsim/programs/programs.h"

#include <array>

namespace kxlsim {

// The factories, one per program (kxlsim/programs/program_*.cc).
std::unique_ptr<Program> make_csdram_program();
std::unique_ptr<Program> make_rfifo_program();
std::unique_ptr<Program> make_wfifo_program();
std::unique_ptr<Program> make_rfifol_program();
std::unique_ptr<Program> make_wfifol_program();
std::unique_ptr<Program> make_drvread_program();
std::unique_ptr<Program> make_drvwrite_program();
std::unique_ptr<Program> make_pcdspint_program();
std::unique_ptr<Program> make_dsppcint_program();
std::unique_ptr<Program> make_tst_strm_program();
std::unique_ptr<Program> make_sdramtst_program();
std::unique_ptr<Program> make_cfft1k_program();
// The link programs of the pair of ports First and Second (both builds).
template <unsigned First, unsigned Second>
std::unique_ptr<Program> make_link_program();
extern template std::unique_ptr<Program> make_link_program<1, 2>();
extern template std::unique_ptr<Program> make_link_program<1, 3>();
extern template std::unique_ptr<Program> make_link_program<2, 3>();
std::unique_ptr<Program> make_pldtest_program();

namespace {

constexpr std::array kModels = {
    ProgramModel{"csdram", make_csdram_program,
                 "probes the SDRAM size, reads SDRCON, times an 8,000,000-byte DMA from SDRAM; "
                 "then raises the host signal and sends {size, sdrcon, cycles, 0}"},
    ProgramModel{"rfifo", make_rfifo_program,
                 "feeds the host FIFO through the bus interface with a running word count"},
    ProgramModel{"wfifo", make_wfifo_program, "drains the host FIFO through the bus interface"},
    ProgramModel{"rfifol", make_rfifol_program,
                 "feeds the host FIFO through a link port with a running word count"},
    ProgramModel{"wfifol", make_wfifol_program, "drains the host FIFO through a link port"},
    ProgramModel{"drvread", make_drvread_program, "takes every message the host sends"},
    ProgramModel{"drvwrite", make_drvwrite_program,
                 "sends numbered messages of HOST_MESSAGE_BYTES for as long as it runs"},
    ProgramModel{"pcdspint", make_pcdspint_program, "answers every MSG0 from the host with one host signal"},
    ProgramModel{"dsppcint", make_dsppcint_program, "raises the host signal HOST_INTERRUPT_PASSES times"},
    ProgramModel{"tst_strm", make_tst_strm_program,
                 "feeds the started host stream with a running word count"},
    ProgramModel{"sdramtst", make_sdramtst_program,
                 "finds the SDRAM size and sends it; then running 0, running 1 and random "
                 "numbers over the SDRAM, a progress word or an error record per 2048 words "
                 "and a closing word per phase"},
    ProgramModel{"cfft1k", make_cfft1k_program,
                 "computes the 1024-point complex FFT of x[n] = n on the FFT unit; sends the "
                 "cycle counter at its end and start, then the 1024 results"},
    ProgramModel{"l1l2_250", make_link_program<1, 2>,
                 "link ports 1 and 2 over the operator's cable (250 MHz build): per step the step "
                 "number or an error record"},
    ProgramModel{"l1l2_300", make_link_program<1, 2>,
                 "link ports 1 and 2 over the operator's cable (300 MHz build)"},
    ProgramModel{"l1l3_250", make_link_program<1, 3>,
                 "link ports 1 and 3 over the operator's cable (250 MHz build)"},
    ProgramModel{"l1l3_300", make_link_program<1, 3>,
                 "link ports 1 and 3 over the operator's cable (300 MHz build)"},
    ProgramModel{"l2l3_250", make_link_program<2, 3>,
                 "link ports 2 and 3 over the operator's cable (250 MHz build)"},
    ProgramModel{"l2l3_300", make_link_program<2, 3>,
                 "link ports 2 and 3 over the operator's cable (300 MHz build)"},
    ProgramModel{"pldtest", make_pldtest_program,
                 "reads 1024 words of the PLD's test pattern through the PLD data path and "
                 "sends them in one message"},
};

}  // namespace

const ProgramModel* find_program_model(std::string_view name) {
    for (const ProgramModel& model : kModels)
        if (model.name == name) return &model;
    return nullptr;
}

std::span<const ProgramModel> program_models() {
    return kModels;
}

}  // namespace kxlsim
