/* The board's memories and registers as the host reaches them: DSP word
 * addresses for KXL_peek/KXL_poke/KXL_readRAM/KXL_writeRAM, byte offsets
 * for KXL_readDPRAM/KXL_writeDPRAM.
 *
 * Decoded by the board (the simulated board: kxlsim/board.cc,
 * kxlsim/board_host.cc, kxlsim/internal_memory.cc); written and read by the
 * utility's tests (access/config_check.cc, access/identify.cc, host/,
 * onboard/memory.cc). */
#ifndef BOARD_MEMORY_H
#define BOARD_MEMORY_H

/* Internal memory of the DSP: INTERNAL_BLOCK_COUNT blocks of
 * INTERNAL_BLOCK_WORDS words each. */
#define INTERNAL_BLOCK_WORDS 0x10000u
#define INTERNAL_BLOCK_COUNT 3
#define INTERNAL_BLOCK0 0x000000u
#define INTERNAL_BLOCK1 0x080000u
#define INTERNAL_BLOCK2 0x100000u

/* Where the host port tests write and read back words and blocks: the start
 * of internal memory block 1. */
#define HOST_PORT_TEST_ADDRESS INTERNAL_BLOCK1

/* The PLD's version word, read by the host alone (KXL_peek): the version's
 * three parts in bits 24-31, 16-23 and 8-15. */
#define PLD_VERSION_ADDRESS 0x80000010u

/* The dual-port memory: DPRAM_WORDS 32-bit words, at DPRAM_DSP_ADDRESS for
 * the DSP and at DPRAM_PC_OFFSET in the board's PCI memory window for the
 * PC.  The driver library addresses it by byte offset from its start. */
#define DPRAM_WORDS 640u
#define DPRAM_BYTES (DPRAM_WORDS * 4u)
#define DPRAM_DSP_ADDRESS 0x40000600u
#define DPRAM_PC_OFFSET 0x200u

/* The configuration check finds the DPRAM by writing a pattern at
 * DPRAM_PROBE_OFFSET and its complement at the next word, then reading the
 * pattern back: a missing DPRAM, or one whose low address lines stick, fails
 * it. */
#define DPRAM_PROBE_OFFSET 0x80u
#define DPRAM_PROBE_NEXT_OFFSET 0x84u

#endif /* BOARD_MEMORY_H */
