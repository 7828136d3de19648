// The registry of simulated DSP programs.
//
// A .ldr file names its program model on its first line
// ("kxlsim-program csdram"); KXL_load looks the name up here.  To add a
// program: write kxlsim/program_NAME.cc with a Program subclass and a
// make_NAME_program() factory, declare the factory below and add a row to
// the table in programs.cc.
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

// Factories, one per program file.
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

}  // namespace kxlsim

#endif  // KXLSIM_PROGRAMS_PROGRAMS_H
