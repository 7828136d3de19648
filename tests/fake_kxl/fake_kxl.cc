// A stand-in driver library with the same C interface as the board's: every
// call fails, and KXL_init leaves a mark in the file named by FAKE_KXL_MARK
// so that a test can see which library the utility loaded; KXL_close and
// KXL_cleanup add a line each to that file.
//
// Built with FAKE_KXL_WITHOUT_RELEASE it lacks KXL_release: a library the
// utility must refuse before any call.
//
// Built with FAKE_KXL_OWN_THREAD it starts, as it is loaded (before the
// program's main), a thread of its own that idles until the process ends,
// as a driver library may: a signal sent to the process may land on it.
#include <cstdio>
#include <cstdlib>

#include "protocol/kxl.h"

#if defined(FAKE_KXL_OWN_THREAD)
#include <pthread.h>
#include <unistd.h>
#endif

namespace {

constexpr int32_t kFailed = -1;

void mark(const char* mode, const char* line) {
    if (const char* name = std::getenv("FAKE_KXL_MARK")) {
        if (FILE* file = std::fopen(name, mode)) {
            std::fputs(line, file);
            std::fclose(file);
        }
    }
}

#if defined(FAKE_KXL_OWN_THREAD)
void* idle(void*) {
    for (;;) pause();
}

__attribute__((constructor)) void startOwnThread() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, idle, nullptr) == 0) pthread_detach(thread);
}
#endif

}  // namespace

extern "C" {
int32_t KXL_init(int32_t, int32_t) {
    mark("w", "fake driver library\n");
    return -42;
}
int32_t KXL_displayMode(int32_t) {
    return 0;
}
int32_t KXL_open(int32_t, int32_t, int32_t) {
    return kFailed;
}
int32_t KXL_close(int32_t) {
    mark("a", "KXL_close\n");
    return kFailed;
}
int32_t KXL_cleanup(void) {
    mark("a", "KXL_cleanup\n");
    return 0;
}
int32_t KXL_getInfo(int32_t, void*) {
    return kFailed;
}
int32_t KXL_puRead(int32_t, int32_t, uint32_t, void*, uint32_t) {
    return kFailed;
}
uint32_t KXL_peek(int32_t, int32_t, uint32_t) {
    return 0;
}
int32_t KXL_poke(int32_t, int32_t, uint32_t, uint32_t) {
    return kFailed;
}
int32_t KXL_reset(int32_t, int32_t) {
    return kFailed;
}
int32_t KXL_load(int32_t, int32_t, const char*, int32_t, char**) {
    return kFailed;
}
int32_t KXL_start(int32_t, int32_t) {
    return kFailed;
}
int32_t KXL_readRAM(int32_t, int32_t, uint32_t, void*, uint32_t, uint32_t) {
    return kFailed;
}
int32_t KXL_writeRAM(int32_t, int32_t, uint32_t, const void*, uint32_t, uint32_t) {
    return kFailed;
}
int32_t KXL_readDPRAM(int32_t, int32_t, uint32_t, void*, uint32_t) {
    return kFailed;
}
int32_t KXL_writeDPRAM(int32_t, int32_t, uint32_t, const void*, uint32_t) {
    return kFailed;
}
int32_t KXL_readFIFO(int32_t, int32_t, int32_t, void*, uint32_t, int32_t) {
    return kFailed;
}
int32_t KXL_writeFIFO(int32_t, int32_t, int32_t, const void*, uint32_t, int32_t) {
    return kFailed;
}
int32_t KXL_putMsg(int32_t, int32_t, const void*, uint32_t*, int32_t) {
    return kFailed;
}
int32_t KXL_getMsg(int32_t, int32_t, void*, uint32_t*, int32_t) {
    return kFailed;
}
int32_t KXL_signalGrab(int32_t, int32_t, int32_t, uint32_t*, int32_t) {
    return kFailed;
}
int32_t KXL_signalIack(int32_t, int32_t, int32_t) {
    return kFailed;
}
int32_t KXL_signalSend(int32_t, int32_t, int32_t) {
    return kFailed;
}
int32_t KXL_serviceList(int32_t, int32_t, KXL_ServiceItem*, uint32_t, uint32_t*) {
    return kFailed;
}
int32_t KXL_capture(int32_t, int32_t, uint32_t*, const char*, uint32_t) {
    return kFailed;
}
int32_t KXL_ctrl(int32_t, int32_t, uint32_t, void*) {
    return kFailed;
}
#if !defined(FAKE_KXL_WITHOUT_RELEASE)
int32_t KXL_release(int32_t, int32_t) {
    return kFailed;
}
#endif
}
