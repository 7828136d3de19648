// A leak check where the process ends without the runtime's exit (_Exit),
// which skips LeakSanitizer's own check at exit: in a build with
// AddressSanitizer or LeakSanitizer it checks now and, on a leak, reports it
// and ends the process with the sanitizer's exit code; elsewhere it does
// nothing.
#ifndef RUN_LEAK_CHECK_H
#define RUN_LEAK_CHECK_H

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define RUN_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RUN_LEAK_CHECK 1
#endif

#ifdef RUN_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

inline void checkLeaksBeforeQuickExit() {
#ifdef RUN_LEAK_CHECK
    __lsan_do_leak_check();
#endif
}

#endif
