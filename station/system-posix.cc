// The station's system facts on POSIX: /proc/self/exe, gethostname.
#include <unistd.h>

#include <climits>

#include "station/system.h"

namespace station {

const char kUtilityFileName[] = "ktr620test";

std::filesystem::path programPath() {
    std::error_code error;
    // With the error_code overload a failed read gives an empty path instead of an exception.
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::string computerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the array leaves the last zero in place, so a cut-off name is
    // still terminated.
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

std::string reasonOf(const std::error_code& error) {
    return error.message();
}

}  // namespace station
