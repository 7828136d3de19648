// Standard streams on Windows: a process started without a standard
// output has no handle for it; whether it has one is told.
#include <windows.h>

#include "record/standard_streams.h"

namespace record {

bool standard_output_was_open() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    return out != nullptr && out != INVALID_HANDLE_VALUE;
}

}  // namespace record
