// A memory for tests/unit/fake_driver.h to answer reads from: each byte reads
// what was last written to it, 0 when nothing was, and a stuck word reads
// its stuck value whatever is written.  Byte-addressed; the DSP's word
// address A is byte 4 * A.
#ifndef TESTS_UNIT_FAKE_MEMORY_H
#define TESTS_UNIT_FAKE_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class FakeMemory {
public:
    void write(uint64_t at, const void* data, std::size_t bytes);
    void read(uint64_t at, void* data, std::size_t bytes) const;

    // The four bytes from `at` read `word` (little-endian) from now on.
    void stick(uint64_t at, uint32_t word);

private:
    std::vector<uint8_t> bytes_;         // grown to the highest byte written
    std::map<uint64_t, uint8_t> stuck_;  // byte address -> the value it reads
};

#endif
