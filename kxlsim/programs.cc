#include "kxlsim/programs.h"

#include <array>

namespace kxlsim {

namespace {

constexpr std::array kModels = {
    ProgramModel{"csdram", make_csdram_program,
                 "probes the SDRAM size, reads SDRCON, times an 8,000,000-byte DMA from SDRAM; "
                 "then raises the host signal and sends {size, sdrcon, cycles, 0}"},
};

}  // namespace

const ProgramModel *find_program_model(std::string_view name)
{
    for (const ProgramModel &model : kModels)
        if (model.name == name)
            return &model;
    return nullptr;
}

std::span<const ProgramModel> program_models() { return kModels; }

}  // namespace kxlsim
