/*
 * Maps program names to the factories of their simulated DSP programs through one constant table,
 * which callers search by name or walk whole. The table has static storage, so the pointers and
 * spans handed out stay valid while the program runs, and callers never free them.
 */
#include "kxlsim/programs.h"

#include <array>

namespace kxlsim {

namespace {

// The array size is deduced from the entries. Names must stay unique, because the lookup stops at
// the first match.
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
    ProgramModel{"pcdspint", make_pcdspint_program,
                 "answers every MSG0 from the host with one host signal"},
    ProgramModel{"dsppcint", make_dsppcint_program,
                 "raises the host signal HOST_INTERRUPT_PASSES times"},
    ProgramModel{"tst_strm", make_tst_strm_program,
                 "feeds the started host stream with a running word count"},
};

}  // namespace

// The match is exact: "csdram" finds its entry, while "csdram.ldr" gives nullptr, which a caller
// must check for.
const ProgramModel *find_program_model(std::string_view name)
{
    for (const ProgramModel &model : kModels)
        if (model.name == name)
            return &model;
    return nullptr;
}

std::span<const ProgramModel> program_models() { return kModels; }

}  // namespace kxlsim
