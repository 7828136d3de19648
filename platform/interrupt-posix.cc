// Ctrl-C on POSIX: a SIGINT handler that does nothing but wake a thread of
// this layer, which runs the handler.  The signal may land on any thread
// that does not block it, the driver library's own among them (a library
// may start a thread before main, which no mask of ours covers); whichever
// it lands on, the run is aborted.  SIGINT is blocked in the calling
// thread, and so in every thread started from it afterwards, so that the
// signal never interrupts a library call of the run; the waking thread
// leaves it unblocked, so that the signal always has a thread to land on.
// Only SIGINT is handled here; every other signal keeps its action.
#include "platform/interrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace {

int wakeUp[2] = {-1, -1};  // the handler writes a byte, the thread reads it

void onInterrupt(int) {
    const int saved = errno;
    const char byte = 0;
    const ssize_t written = write(wakeUp[1], &byte, 1);  // never blocks: a full pipe wakes the thread anyway
    (void)written;
    errno = saved;
}

bool makeWakeUpPipe() {
    if (pipe(wakeUp) != 0) return false;
    for (const int end : wakeUp) fcntl(end, F_SETFD, FD_CLOEXEC);
    fcntl(wakeUp[1], F_SETFL, fcntl(wakeUp[1], F_GETFL) | O_NONBLOCK);
    return true;
}

}  // namespace

void installInterruptHandler(void (*handler)()) {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
    if (!makeWakeUpPipe()) {
        // No pipe to be woken through: the thread takes the signal itself,
        // which reaches it unless it lands on a thread started before now.
        std::thread([interrupt, handler] {
            int signal = 0;
            while (sigwait(&interrupt, &signal) != 0) {
            }
            handler();
        }).detach();
        return;
    }
    std::thread([interrupt, handler] {
        pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
        char byte;
        while (read(wakeUp[0], &byte, 1) != 1) {
        }
        handler();
    }).detach();
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}
