// The boards in the PC.  KXLSIM_BOARD names either one board description,
// which every board number opens, or a rack: a directory holding one
// description per board number, board<N>.toml for board number N, in which
// a number without its file has no board.
#ifndef KXLSIM_DESCRIPTION_RACK_H
#define KXLSIM_DESCRIPTION_RACK_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "kxlsim/description/description.h"

namespace kxlsim {

struct Rack {
    std::optional<Description> every_board;      // one description for any number
    std::map<std::int32_t, Description> boards;  // a rack's boards by number

    // The board that `number` opens, or nullptr when there is none.
    const Description* board(std::int32_t number) const;
    // The status KXL_init returns: the first negative driver.init_status,
    // by board number, else 0.
    std::int32_t init_status() const;
};

// The default board for every number.
Rack default_rack();

// Reads the description file or rack directory at `path`.  On failure
// returns nullopt and sets `error` to the one line to print, naming the
// file (and line) at fault.
std::optional<Rack> read_rack(const std::string& path, std::string& error);

}  // namespace kxlsim

#endif  // KXLSIM_DESCRIPTION_RACK_H
