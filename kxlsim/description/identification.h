// The board's identification data: ID_DATA_BYTES bytes of EEPROM read with
// KXL_puRead(h, ID_DATA_UNIT, ...); its records are laid out as
// protocol/identification_data.h says.
#ifndef KXLSIM_DESCRIPTION_IDENTIFICATION_H
#define KXLSIM_DESCRIPTION_IDENTIFICATION_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol/identification_data.h"

namespace kxlsim {

using IdentificationData = std::array<std::uint8_t, ID_DATA_BYTES>;

// The data of a healthy board: a board record (ID_TAG_BOARD) of
// ID_BOARD_RECORD_SIZE, a DSP record (ID_TAG_DSP) with the clock, an end
// record, the rest erased.
IdentificationData default_identification(std::uint16_t clock_mhz, std::uint32_t serial);

// The clock the chain's DSP record names, if there is one and it is not 0.
// The walk stops at an end record or at erased bytes.
std::optional<std::uint16_t> identification_clock(const IdentificationData& data);

}  // namespace kxlsim

#endif  // KXLSIM_DESCRIPTION_IDENTIFICATION_H
