// What the station asks of the system: where its own program lies, the
// computer's name, the system's words for an error.
#ifndef STATION_SYSTEM_H
#define STATION_SYSTEM_H

#include <filesystem>
#include <string>
#include <system_error>

namespace station {

// The station's own executable (empty when the system does not say).
std::filesystem::path programPath();

// The computer's name, UTF-8 ("" when the system does not say).
std::string computerName();

// Why `error` happened, UTF-8, as the system says it.
std::string reasonOf(const std::error_code& error);

// The file name of the utility beside the station: ktr620test, or
// ktr620test.exe on Windows.
extern const char kUtilityFileName[];

}  // namespace station

#endif
