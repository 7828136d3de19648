/* The report of csdram.ldr, the SDRAM probe that the configuration check
 * runs: once started, the program probes the SDRAM, raises the host signal
 * and sends one message of CSDRAM_REPORT_WORDS 32-bit words.
 *
 * Written by csdram.ldr (on the simulated board its model:
 * kxlsim/programs/program_csdram.cc); read by the utility's configuration check
 * (access/config_check.cc). */
#ifndef CSDRAM_WORDS_H
#define CSDRAM_WORDS_H

enum {
    CSDRAM_SIZE_WORD = 0,   /* SDRAM size in 32-bit words; below CSDRAM_MIN_WORDS: none */
    CSDRAM_SDRCON_WORD = 1, /* the DSP's SDRAM control register */
    CSDRAM_CYCLES_WORD = 2, /* DSP cycles of the timed transfer of CSDRAM_TIMED_BYTES */
    CSDRAM_SPARE_WORD = 3,  /* unused, sent as 0 */
    CSDRAM_REPORT_WORDS = 4
};

#define CSDRAM_MIN_WORDS 0x10000u   /* smallest SDRAM the host accepts */
#define CSDRAM_TIMED_BYTES 8000000u /* 8 Mbytes: the host reads 8 / time as Mbytes/s */

#endif /* CSDRAM_WORDS_H */
