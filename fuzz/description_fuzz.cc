// The simulated board's description parser on arbitrary TOML text: it
// either gives a description or one line that says what is wrong, and the
// identification data of a description it accepts is walked as the board
// walks it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kxlsim/description/description.h"
#include "kxlsim/description/identification.h"
#include "protocol/identification_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto description = kxlsim::parse_description(text, "board.toml", error);
    if (!description) {
        if (error.rfind("kxlsim: board.toml:", 0) != 0 || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    if (!error.empty()) std::abort();
    if (description->identification_data) {
        if (description->identification_data->size() > ID_DATA_BYTES) std::abort();
        kxlsim::IdentificationData id;
        id.fill(0xFF);
        for (std::size_t i = 0; i < description->identification_data->size(); ++i)
            id[i] = (*description->identification_data)[i];
        (void)kxlsim::identification_clock(id);
    }
    return 0;
}
