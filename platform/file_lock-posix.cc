// The lifetime lock on POSIX: flock on a descriptor that stays open until
// the process ends.  A flock lock belongs to its open file description, so
// the opens and closes of the same file elsewhere in the process (each log
// append) leave it alone, as record locks (fcntl) would not.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

FileLock lockForLifetime(const char* name) {
    // O_NONBLOCK: a FIFO of that name must not stop the run here.
    const int fd = open(name, O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return FileLock::NotPossible;
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return FileLock::Taken;  // fd stays open: it holds the lock
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return held ? FileLock::HeldElsewhere : FileLock::NotPossible;
}
