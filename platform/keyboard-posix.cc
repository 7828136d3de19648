// The keyboard on POSIX: bytes from standard input.  When standard input is
// a terminal it is switched to non-canonical mode without echo for the
// moment of each key operation only, so that the terminal is left as it was
// however the process ends between two of them.  Ctrl-C stays a signal; a
// signal that ends the process by its default action in the middle of a key
// operation (SIGINT before the run takes Ctrl-C over, SIGTERM, SIGHUP,
// SIGQUIT) first puts the terminal back, then ends it as that action does.
#include "platform/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

struct termios savedTerminal;
std::atomic<bool> terminalRaw{false};
// keyboardRestore has put the terminal back for good: no key operation
// changes it again.
std::atomic<bool> terminalReleased{false};
// A thread is switching the terminal to non-canonical mode; on this thread.
std::atomic<bool> switchingToRaw{false};
thread_local bool switchingHere = false;
int pendingKey = -1;  // a key that keyPressed has taken from the input

// A signal whose action is still the default one ends the process as the
// default does, but with the terminal put back first (tcsetattr may be
// called in a signal handler).  Once the run handles Ctrl-C itself (its own
// SIGINT action) this never runs for Ctrl-C.
void restoreAndEnd(int signal) {
    keyboardRestore();
    raise(signal);  // the action is the default again (SA_RESETHAND): delivered on return
}

void restoreTerminalOnDefaultEnds() {
    static const bool installed = [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            struct sigaction current = {};
            if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
            struct sigaction restore = {};
            restore.sa_handler = restoreAndEnd;
            restore.sa_flags = SA_RESETHAND;
            sigemptyset(&restore.sa_mask);
            sigaction(signal, &restore, nullptr);
        }
        return true;
    }();
    (void)installed;
}

void restoreTerminal() {
    if (terminalRaw.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
}

// The switch to non-canonical mode and keyboardRestore never overlap: the
// switch is announced before it looks at terminalReleased, the release
// before it looks at switchingToRaw, so either the switch does not happen
// or keyboardRestore waits for it and undoes it.
class RawTerminal {
public:
    RawTerminal() {
        if (!isatty(STDIN_FILENO)) return;
        switchingHere = true;
        switchingToRaw.store(true);
        if (!terminalReleased.load() && tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
            restoreTerminalOnDefaultEnds();
            struct termios raw = savedTerminal;
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            terminalRaw = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        }
        switchingToRaw.store(false);
        switchingHere = false;
    }
    ~RawTerminal() { restoreTerminal(); }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
};

// One byte from standard input: the byte, or -1 at the end of the input.
int readByte() {
    unsigned char byte;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n == 0) return -1;
        if (errno != EINTR) return -1;
    }
}

}  // namespace

bool keyPressed() {
    if (pendingKey >= 0) return true;
    RawTerminal raw;
    struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) != 1 || !(fd.revents & (POLLIN | POLLHUP))) return false;
    pendingKey = readByte();  // -1 at the end of the input: no key
    return pendingKey >= 0;
}

int readKey() {
    if (pendingKey >= 0) {
        const int key = pendingKey;
        pendingKey = -1;
        return key;
    }
    RawTerminal raw;
    return readByte();
}

void keyboardRestore() {
    terminalReleased.store(true);
    // A switch under way on another thread is a few system calls long; on
    // this thread (a signal that arrived during it) it cannot end first.
    while (switchingToRaw.load() && !switchingHere) {}
    restoreTerminal();
}
