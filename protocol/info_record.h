/* The board information record that KXL_getInfo fills.
 *
 * Written by the driver library (the simulated board: kxlsim/board.cc);
 * read by the utility (access/identify.cc, host/interrupts.cc).  The caller
 * writes the record's size into INFO_SIZE before the call; the library
 * refuses a smaller record and fills in the rest.  Every field is a 32-bit
 * little-endian word at a fixed byte offset; the bytes between them are 0. */
#ifndef INFO_RECORD_H
#define INFO_RECORD_H

#define INFO_RECORD_BYTES 280

/* Byte offsets of the fields. */
enum {
    INFO_SIZE = 0,     /* the record's size in bytes */
    INFO_TYPE = 8,     /* BOARD_TYPE_CODE above, the board's version below */
    INFO_SERIAL = 140, /* serial number */
    INFO_PCI_BUS = 148,
    INFO_PCI_DEVICE = 152,
    INFO_CONTROLLER_MEMORY = 232, /* PCI controller: memory address */
    INFO_CONTROLLER_IO = 236,     /* PCI controller: I/O address */
    INFO_DEVICE_IO = 240,         /* the board: I/O address */
    INFO_DEVICE_MEMORY = 244,     /* the board: memory address */
    INFO_IRQ = 264                /* interrupt number */
};

/* The upper 16 bits of INFO_TYPE on a KTR620PBX; the lower 16 hold its
 * version, major in bits 4-15, minor in bits 0-3. */
#define BOARD_TYPE_CODE 0x5065u

/* An I/O address field carries the I/O space flag in bit 0: the address is
 * the field with this mask. */
#define INFO_IO_ADDRESS_MASK 0xFFFEu

#endif /* INFO_RECORD_H */
