// Identification of the board: its type, its identification block and the
// DSP clock.
#ifndef ACCESS_IDENTIFY_H
#define ACCESS_IDENTIFY_H

#include <cstdint>

#include "access/session.h"
#include "protocol/identification_data.h"
#include "protocol/info_record.h"

enum {
    kInfoRecordBytes = INFO_RECORD_BYTES,    // the board information record of KXL_getInfo
    kIdDataBytes = ID_DATA_BYTES,            // identification data read by KXL_puRead
    kIdBufferBytes = 256,                    // the buffer the record walk moves in
    kClockRecordTag = ID_TAG_DSP,            // the record that holds the DSP clock
    kDefaultClockMhz = ID_DEFAULT_CLOCK_MHZ  // the clock when no record gives it
};

// Reads the board information record, refuses a board of another type
// (-5, nothing printed), prints the identification block and sets the
// session's DSP clock from the identification data.  0 after the report.
int identifyBoard(Session& session);

// The byte offset of the first record with `tag` in the identification
// data (kIdBufferBytes bytes), or -1.  A record whose header does not fit
// into the buffer ends the search.
int findIdRecord(const uint8_t* data, uint16_t tag);

// The DSP clock in MHz from the identification data (kIdBufferBytes
// bytes): bytes 5 and 6 of the first 0x5065 record when they lie within the
// buffer, else kDefaultClockMhz.
int32_t clockFromIdData(const uint8_t* data);

#endif
