/* The stream service of the driver library (KXL_serviceList, KXL_capture,
 * KXL_ctrl, KXL_release): the unit its calls address and the capture modes.
 *
 * The utility (host/stream.cc) asks KXL_capture for STREAM_MODE_OWN; the
 * driver library (the simulated board: kxlsim/board_stream.cc,
 * kxlsim/stream_service.cc) writes back the mode the stream runs in, which
 * the utility reads to know whether to load, start and stop it. */
#ifndef STREAM_MODES_H
#define STREAM_MODES_H

#define STREAM_UNIT 1

enum {
    /* The program the host loads and starts (tst_strm.ldr) feeds the
     * stream once the host has started it. */
    STREAM_MODE_OWN = 1,
    /* The stream runs without the host's program, fed by the board, from
     * the buffer's set-up on: the host neither loads, starts nor stops it. */
    STREAM_MODE_RUNNING = 2
};

#endif /* STREAM_MODES_H */
