// The selection file lookup on arbitrary file content.  The first byte of
// the input picks the key asked about; the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "run/selection.h"

namespace {

const char* const kKeys[] = {"HOST", "HSTREAM", "INTERRUPTS", "SDRAM", "FFTTIME", "EXTLINKS", "PLD", "H"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* key = kKeys[data[0] % (sizeof kKeys / sizeof kKeys[0])];
    // fmemopen wants a buffer of its own that it may treat as writable.
    std::vector<char> content(data + 1, data + size);
    content.push_back('\0');
    FILE* file = fmemopen(content.data(), size - 1 == 0 ? 1 : size - 1, "r");
    if (file == nullptr) std::abort();
    const int answer = lookUpTestSetting(file, key, static_cast<int>(std::strlen(key)));
    std::fclose(file);
    if (answer != 0 && answer != -1) std::abort();
    return 0;
}
