#include "record/summary.h"

namespace record {

struct summary::rows {};

summary::summary() : rows_(std::make_unique<rows>()) {}
summary::~summary() = default;

void summary::add(const run_record&) {}

void summary::write(const std::filesystem::path&, const limits&) const {}

}  // namespace record
