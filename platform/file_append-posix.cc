// Whole-or-nothing appends on POSIX: one open file description in append
// mode; the size before the append is noted, the text written (a short
// write is followed by another, which names the reason: ENOSPC, EFBIG ...),
// and on failure the file is truncated back to that size.
#include "platform/file_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

struct AppendFile {
    int fd;
};

AppendFile* openForAppend(const char* name, std::string& why) {
    const int fd = open(name, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    return new AppendFile{fd};
}

bool appendWhole(AppendFile* file, const char* text, std::size_t length, std::string& why) {
    struct stat before = {};
    if (fstat(file->fd, &before) != 0) {
        why = std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < length) {
        const ssize_t written = write(file->fd, text + done, length - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        const int error = written < 0 ? errno : ENOSPC;
        // What did go in is taken out again; should that fail too, there is
        // nothing more to be done about it.
        if (done > 0 && ftruncate(file->fd, before.st_size) != 0) {}
        why = std::strerror(error);
        return false;
    }
    return true;
}

void closeAppendFile(AppendFile* file) {
    close(file->fd);
    delete file;
}
