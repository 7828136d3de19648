/* The board's identification data: ID_DATA_BYTES bytes of EEPROM that
 * KXL_puRead reads from unit ID_DATA_UNIT.
 *
 * Written on the board (the simulated board: kxlsim/description/identification.cc, or
 * the board description's raw data); read by the utility
 * (access/identify.cc), which takes the DSP clock from it.
 *
 * The data is a chain of records: a 16-bit little-endian tag, a 16-bit
 * little-endian size, then `size` bytes.  The next record starts at
 * start + ID_RECORD_HEADER_BYTES + size, except after an ID_TAG_BOARD record
 * whose size is not ID_BOARD_RECORD_SIZE: then one byte later.  Erased bytes
 * read 0xFF. */
#ifndef IDENTIFICATION_DATA_H
#define IDENTIFICATION_DATA_H

#define ID_DATA_UNIT 1
#define ID_DATA_BYTES 128
#define ID_RECORD_HEADER_BYTES 4

#define ID_TAG_BOARD 0x0610u /* board name, hardware revision, serial number */
#define ID_BOARD_RECORD_SIZE 18
#define ID_TAG_DSP 0x5065u /* the DSP record, which holds the clock */
#define ID_TAG_END 0x0000u /* ends the chain */

/* The DSP record holds the DSP clock in MHz as a 16-bit little-endian number
 * in its record bytes ID_DSP_CLOCK_OFFSET and ID_DSP_CLOCK_OFFSET + 1 (the
 * second and third bytes of its data). */
#define ID_DSP_CLOCK_OFFSET 5
#define ID_DSP_CLOCK_END (ID_DSP_CLOCK_OFFSET + 2)

/* The DSP clock of a board whose identification data names none. */
#define ID_DEFAULT_CLOCK_MHZ 300

#endif /* IDENTIFICATION_DATA_H */
