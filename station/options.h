// The station's command line: its own long options, taken out wherever
// they stand, and every other argument for the utility, as given and in
// order (the utility reads its options among its first three arguments:
// messages/log_names.h).
//
//     ktr620station [--config FILE] [--operator NAME] [--deliver] [utility options]
//
// Each option's value follows it as the next argument or after '='
// (--config=FILE).
#ifndef STATION_OPTIONS_H
#define STATION_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

namespace station {

struct Options {
    std::optional<std::string>
        config;                // --config FILE: the settings file instead of the one beside the program
    std::string operatorName;  // --operator NAME
    bool deliverOnly = false;  // --deliver: deliver the waiting runs, run nothing
    std::vector<std::string> utilityArgs;
    std::string missingValue;  // an option given without its value ("--config"), else ""
};

// `args`: the command line after the program's name.
Options parseOptions(const std::vector<std::string>& args);

}  // namespace station

#endif
