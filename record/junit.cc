#include "record/junit.h"

namespace record {

void write_junit(const std::vector<run_record>&, std::ostream&) {}

}  // namespace record
