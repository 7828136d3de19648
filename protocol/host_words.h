/* What the host interface tests and their DSP programs rely on of each
 * other (rfifo, wfifo, rfifol, wfifol, drvread, drvwrite, pcdspint,
 * dsppcint, tst_strm).
 *
 * Both sides write and read: the utility's host tests (host/speed.cc,
 * host/interrupts.cc) on one, the DSP programs and the board's host FIFO on
 * the other (on the simulated board: kxlsim/programs/program_messages.cc,
 * program_interrupts.cc, board_host.cc). */
#ifndef HOST_WORDS_H
#define HOST_WORDS_H

#define HOST_FIFO_NUMBER 8        /* the host FIFO the FIFO programs feed or drain */
#define HOST_MESSAGE_BYTES 0x4000 /* the messages drvread takes and drvwrite sends */
#define HOST_MESSAGE_COUNT 64     /* messages per rate measurement; drvwrite sends at least as many */
#define HOST_INTERRUPT_PASSES 256 /* signals each way; dsppcint raises this many */

#endif /* HOST_WORDS_H */
