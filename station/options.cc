/*
 * Sorts the arguments in one pass into the station's own options and the utility's, keeping the
 * latter in order. When an option is repeated, the later value replaces the earlier.
 */
#include "station/options.h"

#include <string_view>

namespace station {

Options parseOptions(const std::vector<std::string>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--deliver") {
            options.deliverOnly = true;
            continue;
        }
        std::string* value = nullptr;
        std::string name;
        // The name must end the argument or be followed by '=', so "--configure" is not taken for
        // "--config".
        for (const char* option : {"--config", "--operator"}) {
            const std::string_view o(option);
            if (arg == o ||
                (arg.size() > o.size() && arg.compare(0, o.size(), o) == 0 && arg[o.size()] == '=')) {
                name = option;
                break;
            }
        }
        if (name.empty()) {
            options.utilityArgs.push_back(arg);
            continue;
        }
        if (name == "--config") {
            options.config.emplace();
            value = &*options.config;
        } else {
            value = &options.operatorName;
        }
        // Longer than the name means '=' was matched: "--config=b.toml" is cut after 9 characters,
        // and "--config=" gives an empty value, not a missing one.
        if (arg.size() > name.size()) {
            *value = arg.substr(name.size() + 1);
        } else if (i + 1 < args.size()) {
            *value = args[++i];
        } else {
            options.missingValue = name;
            if (name == "--config") options.config.reset();
        }
    }
    return options;
}

}  // namespace station
