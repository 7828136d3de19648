// The standard descriptors on POSIX: the lowest free descriptor is the one
// an open takes, so a run started with descriptor 0, 1 or 2 closed
// (`ktr620test <&-`) would hand it to the first file it opens, a log or
// its lock, and then read its keys from that file or print into it.
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool isOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// A descriptor that reads as at its end and refuses writes without a
// signal: the read end of a pipe whose write end is closed.  For a system
// without /dev/null.
int endedPipe() {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    close(ends[1]);
    return ends[0];
}

}  // namespace

bool openStandardStreams() {
    bool outputWasOpen = true;
    // In order: each open takes the lowest free descriptor, the one wanted.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (isOpen(fd)) continue;
        if (fd == STDOUT_FILENO) outputWasOpen = false;
        int opened = open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
        if (opened < 0) opened = endedPipe();
        if (opened < 0 || opened == fd) continue;
        dup2(opened, fd);
        close(opened);
    }
    return outputWasOpen;
}
