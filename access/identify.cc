// The information record holds 32-bit little-endian fields at fixed byte
// offsets (protocol/info_record.h); the identification data is a chain of
// records (16-bit tag, 16-bit size, size bytes), each following the data of
// the one before, except that a 0x0610 record not of size 18 takes one byte
// more (protocol/identification_data.h).
#include "access/identify.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "access/driver.h"
#include "access/session.h"
#include "messages/messages.h"
#include "output/report.h"
#include "protocol/board_memory.h"

namespace {

// Byte offsets into the information record, not indexes of its fields.
enum {
    kInfoSize = INFO_SIZE,
    kInfoType = INFO_TYPE,
    kInfoSerial = INFO_SERIAL,
    kInfoBus = INFO_PCI_BUS,
    kInfoDevice = INFO_PCI_DEVICE,
    kInfoControllerMemory = INFO_CONTROLLER_MEMORY,
    kInfoControllerIo = INFO_CONTROLLER_IO,
    kInfoDeviceIo = INFO_DEVICE_IO,
    kInfoDeviceMemory = INFO_DEVICE_MEMORY,
    kInfoIrq = INFO_IRQ
};
enum : uint32_t { kPldVersionAddress = PLD_VERSION_ADDRESS, kIoAddressMask = INFO_IO_ADDRESS_MASK };
enum {
    kExtendedRecordTag = ID_TAG_BOARD,
    kExtendedRecordPlainSize = ID_BOARD_RECORD_SIZE,
    kRecordHeader = ID_RECORD_HEADER_BYTES
};

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as an int
// would run into the sign bit. The bytes 78 56 34 12 give 0x12345678.
uint32_t word32(const uint8_t* bytes, int offset) {
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

uint16_t word16(const uint8_t* bytes, int offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// The same 32 bits read as signed: four bytes of FF give -1.
int32_t signedField(const uint8_t* info, int offset) {
    return static_cast<int32_t>(word32(info, offset));
}

}  // namespace

int32_t clockFromIdData(const uint8_t* data) {
    const int record = findIdRecord(data, kClockRecordTag);
    // A record can be found with its header just inside the buffer and its clock bytes beyond it,
    // so the end is checked before word16 reads them.
    if (record < 0 || record + ID_DSP_CLOCK_END > kIdBufferBytes) return kDefaultClockMhz;
    return word16(data, record + ID_DSP_CLOCK_OFFSET);
}

int findIdRecord(const uint8_t* data, uint16_t tag) {
    int offset = 0;
    for (;;) {
        // The tag is compared before the size is used, so a match counts whatever its size field
        // says.
        if (word16(data, offset) == tag) return offset;
        const int size = word16(data, offset + 2);
        const bool extended = word16(data, offset) == kExtendedRecordTag && size != kExtendedRecordPlainSize;
        // With the 4-byte header, a 0x0610 record of size 3 moves the walk by 4 + 3 + 1 = 8, one
        // of size 18 by 22.
        offset += kRecordHeader + size + (extended ? 1 : 0);
        // Keeps both reads of the next round inside the buffer. Each round moves on by at least a
        // header, so the walk ends even over zeros: 0, 4, and so on to 252, then -1.
        if (offset + kRecordHeader > kIdBufferBytes) return -1;
    }
}

int identifyBoard(Session& session) {
    const int32_t handle = session.handle;
    uint8_t info[kInfoRecordBytes] = {};
    // The record carries its own size, low byte first, and it is filled in before the driver gets
    // the record.
    info[kInfoSize] = kInfoRecordBytes & 0xFF;
    info[kInfoSize + 1] = kInfoRecordBytes >> 8;
    kxl::getInfo(handle, info);

    const uint32_t type = word32(info, kInfoType);
    // The upper half of the word is the board type, the lower half its version. Leaving here keeps
    // the session's clock as it was.
    if ((type >> 16) != BOARD_TYPE_CODE) return -5;

    char version[16];
    // A lower half of 0x0123 gives the two version numbers 0x12 and 3.
    std::snprintf(version, sizeof version, msg::kBoardVersionFormat, (type >> 4) & 0xFFFu, type & 0xFu);
    const std::string boardName = std::string(msg::kBoardName) + version;

    // Only the upper three bytes are reported: 0x01020300 gives 1, 2 and 3.
    const uint32_t pld = kxl::peek(handle, 0, kPldVersionAddress);

    const std::string dashes = msg::kIdentityDashes;
    // The identification report, each line appended by itself.
    const Line lines[] = {
        lineToAll(dashes),
        lineToAll(formatLine(msg::kBoardTitleFormat, boardName.c_str())),
        lineToAll(formatLine(msg::kSerialNumberFormat, signedField(info, kInfoSerial))),
        lineToAll(formatLine(msg::kHostPldVersionFormat, static_cast<int32_t>(pld >> 24),
                             static_cast<int32_t>((pld >> 16) & 0xFF),
                             static_cast<int32_t>((pld >> 8) & 0xFF))),
        lineToScreen(dashes),
        lineToScreen(
            formatLine(msg::kBusDeviceFormat, signedField(info, kInfoBus), signedField(info, kInfoDevice))),
        lineToScreen(formatLine(msg::kControllerAddressesFormat, word32(info, kInfoControllerMemory),
                                word32(info, kInfoControllerIo) & kIoAddressMask)),
        lineToScreen(formatLine(msg::kDeviceAddressesFormat, word32(info, kInfoDeviceMemory),
                                word32(info, kInfoDeviceIo) & kIoAddressMask)),
        lineToScreen(formatLine(msg::kIrqFormat, signedField(info, kInfoIrq))),
        lineToAll(dashes),
    };
    {
        // Held over all the lines and let go at the end of this block, before the identification
        // data is read.
        const GateHold gate;
        for (const Line& line : lines) reportBlock({line});
    }

    uint8_t idData[kIdBufferBytes];
    // The walk goes through the whole buffer, so bytes the read does not fill must have a value.
    // As zeros they count as empty records and lead to the default clock.
    std::memset(idData, 0, sizeof idData);
    kxl::puRead(handle, ID_DATA_UNIT, 0, idData, kIdDataBytes);
    // Set before the report below, which prints it from the session.
    session.dspClockMhz = clockFromIdData(idData);

    reportBlock({{formatLine(msg::kDspClockConsoleFormat, session.dspClockMhz),
                  formatLine(msg::kDspClockLogFormat, session.dspClockMhz), Logs::Both}});
    return 0;
}
