#include "record/reader.h"

namespace record {

run_record read_run(const std::filesystem::path& path) {
    throw read_error(path.string() + ": reading a run is not built yet");
}

run_record read_run_from_bytes(const std::string&, const std::string&, const std::string&,
                               const std::string&) {
    return {};
}

std::vector<std::filesystem::path> find_runs(const std::filesystem::path&) {
    return {};
}

}  // namespace record
