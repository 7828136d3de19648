// Standard streams on POSIX systems: a closed descriptor 0, 1 or 2 is
// opened on /dev/null (open takes the lowest free descriptor).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "record/standard_streams.h"

namespace record {

bool standard_output_was_open() {
    bool output_open = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) output_open = false;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) ::close(opened);  // (cannot be: every lower one is open)
    }
    return output_open;
}

}  // namespace record
