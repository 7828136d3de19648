// The identification record walk on an arbitrary identification buffer, as
// the board report parses it: the input fills the buffer from its start
// (the rest stays 0, as the utility clears it before reading).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "access/identify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the buffer's size on the heap: a read past it is a report.
    const auto buffer = std::make_unique<uint8_t[]>(kIdBufferBytes);
    std::memset(buffer.get(), 0, kIdBufferBytes);
    std::memcpy(buffer.get(), data, std::min<size_t>(size, kIdBufferBytes));
    const uint8_t* id = buffer.get();
    const uint16_t tag = kClockRecordTag;

    const int record = findIdRecord(id, tag);
    if (record != -1) {
        if (record < 0 || record + 2 > kIdBufferBytes) std::abort();
        if ((id[record] | id[record + 1] << 8) != tag) std::abort();
    }
    const int32_t clock = clockFromIdData(id);
    const bool clockInBuffer = record >= 0 && record + 7 <= kIdBufferBytes;
    const int32_t expected = clockInBuffer ? (id[record + 5] | id[record + 6] << 8) : kDefaultClockMhz;
    if (clock != expected) std::abort();
    return 0;
}
