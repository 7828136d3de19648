// Runs cfft1k.ldr on the simulated board and prints its 1024 results, one
// "real imaginary" pair a line with nine significant digits (enough to give
// back every single-precision value), for a check against another FFT.
//
//     cfft1k_dump PROGRAM_FILE
//
// The board is the one KXLSIM_BOARD describes (the default board without it).
#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "protocol/board_test_words.h"
#include "protocol/kxl.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cfft1k_dump PROGRAM_FILE (the path of dsp_app/cfft1k.ldr)\n");
        return 2;
    }
    if (KXL_init(0, 0) < 0) {
        std::fprintf(stderr, "cfft1k_dump: KXL_init failed\n");
        return 1;
    }
    const int32_t handle = KXL_open(0, 0, 0);
    if (handle <= 0 || KXL_load(handle, 0, argv[1], 0, 0) < 0 || KXL_start(handle, 0) < 0) {
        std::fprintf(stderr, "cfft1k_dump: cannot open the board or run %s\n", argv[1]);
        return 1;
    }
    uint32_t timing[CFFT1K_TIMING_WORDS];
    uint32_t size = sizeof timing;
    std::vector<uint32_t> result(2 * CFFT1K_POINTS);
    uint32_t result_size = CFFT1K_RESULT_BYTES;
    const int32_t timeout_ms = 60000;
    if (KXL_getMsg(handle, 0, timing, &size, timeout_ms) < 0 || size != sizeof timing ||
        KXL_getMsg(handle, 0, result.data(), &result_size, timeout_ms) < 0 ||
        result_size != CFFT1K_RESULT_BYTES) {
        std::fprintf(stderr, "cfft1k_dump: %s did not send its two messages\n", argv[1]);
        return 1;
    }
    for (std::size_t k = 0; k < CFFT1K_POINTS; ++k)
        std::printf("%.9g %.9g\n", static_cast<double>(std::bit_cast<float>(result[2 * k])),
                    static_cast<double>(std::bit_cast<float>(result[2 * k + 1])));
    KXL_close(handle);
    KXL_cleanup();
    return 0;
}
