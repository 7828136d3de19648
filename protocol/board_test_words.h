/* What the on-board resource tests and their DSP programs exchange:
 * sdramtst.ldr, cfft1k.ldr, the six link programs and pldtest.ldr.  The
 * host never sends them anything; every word of sdramtst.ldr and of the link
 * programs is a 4-byte message of its own.
 *
 * Written by the DSP programs (on the simulated board their models:
 * kxlsim/programs/program_sdramtst.cc, program_cfft1k.cc, program_links.cc,
 * program_pldtest.cc); read by the utility's on-board tests (onboard/). */
#ifndef BOARD_TEST_WORDS_H
#define BOARD_TEST_WORDS_H

/* Announces an error record: sdramtst.ldr follows it with the failing
 * address, the word written and the word read; a link program with the word
 * sent and the word received. */
#define DSP_ERROR_WORD 0x87654321u

/* sdramtst.ldr: first the SDRAM size in words as the program finds it; then
 * for each phase (running 0, running 1, random numbers) one record per step
 * of SDRAMTST_STEP_WORDS words (SDRAMTST_PROGRESS_WORD, or an error record
 * for the step's first failing word), then SDRAMTST_PHASE_END_WORD. */
#define SDRAMTST_PROGRESS_WORD 0x12345678u
#define SDRAMTST_PHASE_END_WORD 0x00E0D000u
#define SDRAMTST_STEP_WORDS 2048u

/* cfft1k.ldr: first a timing message of CFFT1K_TIMING_WORDS words, the
 * 64-bit cycle counter at the end of the transform and at its start (low
 * word first); then the result message, the CFFT1K_POINTS complex values as
 * pairs of single-precision numbers, real part first. */
enum {
    CFFT1K_END_WORD = 0,
    CFFT1K_END_HIGH_WORD = 1,
    CFFT1K_START_WORD = 2,
    CFFT1K_START_HIGH_WORD = 3,
    CFFT1K_TIMING_WORDS = 4
};
#define CFFT1K_POINTS 1024
#define CFFT1K_RESULT_BYTES (CFFT1K_POINTS * 8)

/* The link programs: per step one word, the step number (a step without
 * error), or an error record. */

/* pldtest.ldr: one message of PLDTEST_WORDS words gathered through the PLD
 * data path. */
#define PLDTEST_WORDS 1024

#endif /* BOARD_TEST_WORDS_H */
