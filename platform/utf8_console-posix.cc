// The command line and console on POSIX systems: UTF-8 already.
#include "platform/utf8_console.h"

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

void useUtf8Console() {}
