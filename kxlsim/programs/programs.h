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
//
// A part of the board that only the model's program reaches (a port no
// other program and not the host uses) may be modelled in the model's file
// too, with its faults: the model declares their keys (`keys`, in a table
// of its own, documented in docs/simulator.md like the board's), the board
// description's values of them come to its factory as ProgramSettings, and
// the fault matrix finds them among the description's keys.  A part that
// the host or another program reaches belongs to the board (a Dsp call, a
// field of Description).
#ifndef KXLSIM_PROGRAMS_PROGRAMS_H
#define KXLSIM_PROGRAMS_PROGRAMS_H

#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <variant>

#include "kxlsim/description/description.h"
#include "kxlsim/dsp.h"

namespace kxlsim {

// What a model's factory is given: the values the board description gives
// the model's keys.
class ProgramSettings {
public:
    explicit ProgramSettings(const ProgramValues& values) : values_(values) {}

    // The value of the model's key `path`, of its key's type (std::int64_t,
    // bool, double, std::vector<...>), or `otherwise` when the description
    // does not give it.
    template <class T>
    T get(std::string_view path, T otherwise) const {
        const auto at = values_.find(path);
        return at == values_.end() ? otherwise : std::get<T>(at->second);
    }

private:
    const ProgramValues& values_;
};

struct ProgramModel {
    std::string_view name;  // as written in the .ldr file
    std::unique_ptr<Program> (*make)(const ProgramSettings&);
    std::string_view contract;  // one line: what the program does for the host
    // The keys of the part of the board the model itself models, if any.
    std::span<const DescriptionKey> keys = {};
};

// The factory of a model whose program is a P made with the arguments Args.
template <class P, auto... Args>
std::unique_ptr<Program> make_program(const ProgramSettings&) {
    return std::make_unique<P>(Args...);
}

// Registers models, and their keys with the description's, while the
// library's statics are made, before any lookup.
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
