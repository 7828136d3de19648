// The registry of simulated DSP programs.
//
// A .ldr file names its program model on its first line
// ("kxlsim-program csdram"); KXL_load looks the name up here.  Each model
// registers itself from its own file: kxlsim/programs/program_NAME.cc
// holds a Program subclass and, at namespace scope,
//
//     const ProgramRegistration kRegistration{
//         {"NAME", make_program<NameProgram>, "what it does for the host"}};
//
// (the build takes every program_*.cc of the folder, and links each file's
// object whole, so that its registration is made).
#ifndef KXLSIM_PROGRAMS_PROGRAMS_H
#define KXLSIM_PROGRAMS_PROGRAMS_H

#include <initializer_list>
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

// The factory of a model whose program is a P made with the arguments Args.
template <class P, auto... Args>
std::unique_ptr<Program> make_program() {
    return std::make_unique<P>(Args...);
}

// Registers models while the library's statics are made, before any lookup.
class ProgramRegistration {
public:
    ProgramRegistration(std::initializer_list<ProgramModel> models);
};

// The model of that name, or nullptr.
const ProgramModel* find_program_model(std::string_view name);
// Every registered model, sorted by name: the same order whichever order
// the linker made the registrations in.
std::span<const ProgramModel> program_models();

}  // namespace kxlsim

#endif  // KXLSIM_PROGRAMS_PROGRAMS_H
