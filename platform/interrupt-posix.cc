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

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

#include <cerrno>
#include <thread>

namespace {

// Posted by the handler (sem_post may be called in a signal handler),
// waited for by the thread.  A semaphore rather than a pipe: ThreadSanitizer
// holds a signal's handler back while its thread sits in read(), but runs
// it at once in sem_wait.
sem_t wakeUp;

void onInterrupt(int) {
    const int saved = errno;
    sem_post(&wakeUp);
    errno = saved;
}

}  // namespace

void installInterruptHandler(void (*handler)()) {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
    if (sem_init(&wakeUp, 0, 0) != 0) {
        // No semaphore to be woken by: the thread takes the signal itself,
        // which reaches it unless it lands on a thread started before now.
        std::thread([interrupt, handler] {
            int signal = 0;
            while (sigwait(&interrupt, &signal) != 0) {}
            handler();
        }).detach();
        return;
    }
    std::thread([interrupt, handler] {
        pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
        while (sem_wait(&wakeUp) != 0) {  // EINTR: a signal's handler ran meanwhile
        }
        handler();
    }).detach();
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}
