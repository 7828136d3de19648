// The command line and console on POSIX systems: UTF-8 already.
#include "record/console.h"

namespace record {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

void utf8_console() {}

}  // namespace record
