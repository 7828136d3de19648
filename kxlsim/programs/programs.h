// The registry of simulated DSP programs.
//
// A .ldr file names its program model on its first line
// ("kxlsim-program csdram"); KXL_load looks the name up here.  To add a
// program: write kxlsim/programs/program_NAME.cc with a Program subclass
// and a make_NAME_program() factory, and declare the factory beside its
// row of the table in programs.cc (the build finds the file itself).
#ifndef KXLSIM_PROGRAMS_PROGRAMS_H
#define KXLSIM_PROGRAMS_PROGRAMS_H

#include <memory>
#include <span>
#include <string_view>

#include "kxlsim/dsp.h"

namespace kxlsim {

struct ProgramModel {
    std::string_view name;  // as written in the .ldr file
    std::unique_ptr<Program> (*make)();
    std::string_view contract;  // one line: what the program does for the host
};

// The model of that name, or nullptr.
const ProgramModel* find_program_model(std::string_view name);
std::span<const ProgramModel> program_models();

}  // namespace kxlsim

#endif  // KXLSIM_PROGRAMS_PROGRAMS_H
