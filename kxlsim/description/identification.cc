/*
 * Builds and reads the chain of tagged records in the identification data. Each record is a
 * header, with a 16-bit tag and a 16-bit size, followed by that many bytes. The builder writes a
 * board, a DSP and an end record over erased bytes, and the reader walks from header to header
 * until it meets the DSP record. Both go through the same little-endian helpers, so they agree on
 * the byte order.
 */
#include "kxlsim/description/identification.h"

#include <cstring>

namespace kxlsim {

namespace {

void put16(IdentificationData& data, std::size_t at, std::uint16_t value) {
    data[at] = static_cast<std::uint8_t>(value);
    data[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t get16(const IdentificationData& data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}

}  // namespace

IdentificationData default_identification(std::uint16_t clock_mhz, std::uint32_t serial) {
    IdentificationData data;
    // Erased bytes read as the tag 0xFFFF, at which the walk also stops.
    data.fill(0xFF);
    std::size_t at = 0;

    // Board record: name (12 bytes, zero padded), hardware revision, serial.
    const std::size_t board = at + ID_RECORD_HEADER_BYTES;
    put16(data, at, ID_TAG_BOARD);
    put16(data, at + 2, ID_BOARD_RECORD_SIZE);
    // Zeroing first pads the name, whose 9 characters leave 3 of its 12 bytes, and clears whatever
    // follows the serial.
    std::memset(&data[board], 0, ID_BOARD_RECORD_SIZE);
    std::memcpy(&data[board], "KTR620PBX", 9);
    put16(data, board + 12, 0x0003);
    // Low byte first: 4711 is 0x1267 and is stored as 67 12 00 00.
    for (int i = 0; i < 4; ++i) data[board + 14 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
    at = board + ID_BOARD_RECORD_SIZE;

    // DSP record: revision, clock in MHz, reserved.
    constexpr std::uint16_t dsp_record_size = 4;
    put16(data, at, ID_TAG_DSP);
    put16(data, at + 2, dsp_record_size);
    data[at + ID_RECORD_HEADER_BYTES] = 0x02;
    put16(data, at + ID_DSP_CLOCK_OFFSET, clock_mhz);
    data[at + ID_DSP_CLOCK_END] = 0x00;
    at += ID_RECORD_HEADER_BYTES + dsp_record_size;

    put16(data, at, ID_TAG_END);
    put16(data, at + 2, 0);
    return data;
}

std::optional<std::uint16_t> identification_clock(const IdentificationData& data) {
    std::size_t start = 0;
    while (start + ID_RECORD_HEADER_BYTES <= data.size()) {
        const std::uint16_t tag = get16(data, start);
        const std::uint16_t size = get16(data, start + 2);
        if (tag == ID_TAG_END || tag == 0xFFFF) break;
        if (tag == ID_TAG_DSP) {
            // The record must be long enough to hold the clock, and the clock must lie within the
            // data, before it is read.
            if (size < ID_DSP_CLOCK_END - ID_RECORD_HEADER_BYTES || start + ID_DSP_CLOCK_END > data.size())
                return std::nullopt;
            const std::uint16_t clock = get16(data, start + ID_DSP_CLOCK_OFFSET);
            if (clock == 0) return std::nullopt;
            return clock;
        }
        // The header is added even for a size of 0, so the walk always moves on and ends.
        start += ID_RECORD_HEADER_BYTES + size;
        // A board record of any other size is taken to be followed by one extra byte, which is
        // skipped to reach the next header.
        if (tag == ID_TAG_BOARD && size != ID_BOARD_RECORD_SIZE) start += 1;
    }
    return std::nullopt;
}

}  // namespace kxlsim
