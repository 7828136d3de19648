// The selection file lookup on arbitrary file content.  The first byte of
// the input picks the key asked about; the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "messages/board_tests.h"
#include "run/selection.h"

namespace {

// The keys of the board's tests in their order, then a prefix of the first.
const std::vector<const char*> kKeys = [] {
    std::vector<const char*> keys;
    for (const BoardTest& test : kBoardTests)
        if (test.key != nullptr) keys.push_back(test.key);
    keys.push_back("H");
    return keys;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* key = kKeys[data[0] % kKeys.size()];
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
