#include "record/limits.h"

#include <stdexcept>

namespace record {

limits load_limits(const std::filesystem::path& file) {
    throw std::runtime_error(file.string() + ": limits are not built yet");
}

void apply_limits(const limits&, run_record&) {}

}  // namespace record
