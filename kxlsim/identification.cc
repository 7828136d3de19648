/*
 * Builds and reads the board's identification data, a chain of records that each start with a
 * 16-bit tag and a 16-bit payload size, low byte first. The writer lays down a board record, a DSP
 * record and an end tag; the reader walks the chain by those sizes to find the DSP clock.
 */
#include "kxlsim/identification.h"

#include <cstring>

namespace kxlsim {

namespace {

void put16(IdentificationData &data, std::size_t at, std::uint16_t value)
{
    data[at] = static_cast<std::uint8_t>(value);
    data[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t get16(const IdentificationData &data, std::size_t at)
{
    return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}

}  // namespace

IdentificationData default_identification(std::uint16_t clock_mhz, std::uint32_t serial)
{
    IdentificationData data;
    data.fill(0xFF);
    std::size_t at = 0;

    // Board record: name (12 bytes, zero padded), hardware revision, serial.
    put16(data, at, kTagBoard);
    put16(data, at + 2, kBoardRecordSize);
    std::memset(&data[at + 4], 0, kBoardRecordSize);
    std::memcpy(&data[at + 4], "KTR620PBX", 9);
    put16(data, at + 16, 0x0003);
    for (int i = 0; i < 4; ++i)
        data[at + 18 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
    at += 4 + kBoardRecordSize;

    // DSP record: revision, clock in MHz, reserved.
    put16(data, at, kTagDsp);
    put16(data, at + 2, 4);
    data[at + 4] = 0x02;
    // The one-byte revision before it puts the clock at an odd offset, 5 from the record's start;
    // identification_clock reads it there.
    put16(data, at + 5, clock_mhz);
    data[at + 7] = 0x00;
    at += 8;

    put16(data, at, kTagEnd);
    put16(data, at + 2, 0);
    return data;
}

std::optional<std::uint16_t> identification_clock(const IdentificationData &data)
{
    std::size_t start = 0;
    while (start + 4 <= data.size()) {
        const std::uint16_t tag = get16(data, start);
        const std::uint16_t size = get16(data, start + 2);
        // 0xFFFF is what the 0xFF fill leaves in unwritten bytes, so the walk stops there too.
        if (tag == kTagEnd || tag == 0xFFFF)
            break;
        if (tag == kTagDsp) {
            // The clock is payload bytes 1 and 2, so a shorter payload cannot hold it.
            if (size < 3 || start + 7 > data.size())
                return std::nullopt;
            const std::uint16_t clock = get16(data, start + 5);
            if (clock == 0)
                return std::nullopt;
            return clock;
        }
        // The header's 4 bytes guarantee progress even when the size is 0.
        start += 4 + size;
        if (tag == kTagBoard && size != kBoardRecordSize)
            start += 1;
    }
    return std::nullopt;
}

}  // namespace kxlsim
