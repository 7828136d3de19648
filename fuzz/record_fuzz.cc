// The reader of a run's logs on arbitrary bytes.  The input is the two
// logs: the protocol log, then, after the first NUL byte (if any), the
// screen log.  A record comes back or ReadError (not such a log); its
// JSON form can always be written.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "record/json_record.h"
#include "record/reader.h"
#include "record/record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string protocol = input.substr(0, nul);
    const bool with_screen = nul != std::string::npos;
    const std::string screen = with_screen ? input.substr(nul + 1) : std::string();
    try {
        const record::RunRecord r =
            record::read_run_from_bytes(protocol, screen, "protoc1.log", with_screen ? "screen1.log" : "");
        if (r.phases.size() != record::phase_names().size()) std::abort();
        (void)record::to_json(r).dump();
    } catch (const record::ReadError&) {}
    return 0;
}
