// Ctrl-C on POSIX: SIGINT is blocked in the calling thread, and so in every
// thread started after it, and a thread of its own takes it with sigwait.
// Only SIGINT is handled; every other signal keeps its default action.
#include "platform/interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

void installInterruptHandler(void (*handler)()) {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
    std::thread([interrupt, handler] {
        int signal = 0;
        while (sigwait(&interrupt, &signal) != 0) {
        }
        handler();
    }).detach();
}
