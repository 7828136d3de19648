// A stand-in driver library with the same C interface as the board's: every
// call fails, and KXL_init leaves a mark in the file named by FAKE_KXL_MARK
// so that a test can see which library the utility loaded.
#include <cstdio>
#include <cstdlib>

#include "board/kxl.h"

namespace {
constexpr int32_t kFailed = -1;
}

extern "C" {
int32_t KXL_init(int32_t, int32_t) {
    if (const char* mark = std::getenv("FAKE_KXL_MARK")) {
        if (FILE* file = std::fopen(mark, "w")) {
            std::fputs("fake driver library\n", file);
            std::fclose(file);
        }
    }
    return -42;
}
int32_t KXL_displayMode(int32_t) { return 0; }
int32_t KXL_open(int32_t, int32_t, int32_t) { return kFailed; }
int32_t KXL_close(int32_t) { return kFailed; }
int32_t KXL_cleanup(void) { return 0; }
int32_t KXL_getInfo(int32_t, void*) { return kFailed; }
int32_t KXL_puRead(int32_t, int32_t, uint32_t, void*, uint32_t) { return kFailed; }
uint32_t KXL_peek(int32_t, int32_t, uint32_t) { return 0; }
int32_t KXL_poke(int32_t, int32_t, uint32_t, uint32_t) { return kFailed; }
int32_t KXL_reset(int32_t, int32_t) { return kFailed; }
int32_t KXL_load(int32_t, int32_t, const char*, int32_t, char**) { return kFailed; }
int32_t KXL_start(int32_t, int32_t) { return kFailed; }
int32_t KXL_readRAM(int32_t, int32_t, uint32_t, void*, uint32_t, uint32_t) { return kFailed; }
int32_t KXL_writeRAM(int32_t, int32_t, uint32_t, const void*, uint32_t, uint32_t) { return kFailed; }
int32_t KXL_readDPRAM(int32_t, int32_t, uint32_t, void*, uint32_t) { return kFailed; }
int32_t KXL_writeDPRAM(int32_t, int32_t, uint32_t, const void*, uint32_t) { return kFailed; }
int32_t KXL_readFIFO(int32_t, int32_t, int32_t, void*, uint32_t, int32_t) { return kFailed; }
int32_t KXL_writeFIFO(int32_t, int32_t, int32_t, const void*, uint32_t, int32_t) { return kFailed; }
int32_t KXL_putMsg(int32_t, int32_t, const void*, uint32_t*, int32_t) { return kFailed; }
int32_t KXL_getMsg(int32_t, int32_t, void*, uint32_t*, int32_t) { return kFailed; }
int32_t KXL_signalGrab(int32_t, int32_t, int32_t, uint32_t*, int32_t) { return kFailed; }
int32_t KXL_signalIack(int32_t, int32_t, int32_t) { return kFailed; }
int32_t KXL_signalSend(int32_t, int32_t, int32_t) { return kFailed; }
int32_t KXL_serviceList(int32_t, int32_t, KXL_ServiceItem*, uint32_t, uint32_t*) { return kFailed; }
int32_t KXL_capture(int32_t, int32_t, uint32_t*, const char*, uint32_t) { return kFailed; }
int32_t KXL_ctrl(int32_t, int32_t, uint32_t, void*) { return kFailed; }
int32_t KXL_release(int32_t, int32_t) { return kFailed; }
}
