// The board's identification data: 128 bytes of EEPROM read with
// KXL_puRead(h, 1, ...).
//
// The data is a chain of records: a 16-bit little-endian tag, a 16-bit
// little-endian size, then `size` bytes.  The next record starts at
// start + 4 + size, except after a record with tag 0x0610 whose size is not
// 18: then at start + 5 + size.  The record with tag 0x5065 holds the DSP
// clock in MHz as a 16-bit little-endian number in its record bytes 5 and 6.
// A record with tag 0x0000 ends the chain; erased bytes read 0xFF.
#ifndef KXLSIM_IDENTIFICATION_H
#define KXLSIM_IDENTIFICATION_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kxlsim {

inline constexpr std::size_t kIdentificationBytes = 128;
using IdentificationData = std::array<std::uint8_t, kIdentificationBytes>;

inline constexpr std::uint16_t kTagBoard = 0x0610;   // board name, revision, serial
inline constexpr std::uint16_t kTagDsp = 0x5065;     // DSP record with the clock
inline constexpr std::uint16_t kTagEnd = 0x0000;
inline constexpr std::uint16_t kBoardRecordSize = 18;

// The data of a healthy board: a 0x0610 record of size 18, a 0x5065 record
// with the clock, an end record, the rest erased.
IdentificationData default_identification(std::uint16_t clock_mhz, std::uint32_t serial);

// The clock the chain's 0x5065 record names, if there is one and it is not 0.
std::optional<std::uint16_t> identification_clock(const IdentificationData &data);

}  // namespace kxlsim

#endif  // KXLSIM_IDENTIFICATION_H
