// The current directory on POSIX, remembered as an open directory handle so
// that no path length can overflow anything.
#include "platform/directory.h"

#include <fcntl.h>
#include <unistd.h>

const char kDspProgramDirectory[] = "./dsp_app";

struct SavedDirectory {
    int fd;
};

SavedDirectory* saveCurrentDirectory() {
#ifdef O_PATH
    const int fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    if (fd < 0) return nullptr;
    return new SavedDirectory{fd};
}

int changeDirectory(const char* path) {
    return chdir(path) == 0 ? 0 : -1;
}

int restoreDirectory(SavedDirectory* saved) {
    if (saved == nullptr) return -1;
    const int result = fchdir(saved->fd) == 0 ? 0 : -1;
    close(saved->fd);
    delete saved;
    return result;
}
