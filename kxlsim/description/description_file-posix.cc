// Reading a description's file on POSIX: open with O_NONBLOCK, which
// returns at once for a FIFO without a writer, then fstat on the open file
// (no other file can take its place between the check and the read).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "kxlsim/description/description_file.h"

namespace kxlsim {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string too_large(std::size_t limit) {
    return "it is larger than " + std::to_string(limit) + " bytes, far more than a board description holds";
}

}  // namespace

std::optional<std::string> read_description_file(const std::string& path, std::size_t limit,
                                                 std::string& reason) {
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    struct stat status = {};
    if (fstat(file.get(), &status) != 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) {
        reason = "it is a directory";
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = "it is not a regular file (a FIFO, a device or a socket)";
        return std::nullopt;
    }
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > limit) {
        reason = too_large(limit);
        return std::nullopt;
    }
    // The size may change while it is read: at most limit + 1 bytes are.
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == text.size()) {
            if (text.size() > limit) {
                reason = too_large(limit);
                return std::nullopt;
            }
            text.resize(std::min(limit + 1, text.size() + 4096));
        }
        const ssize_t n = read(file.get(), text.data() + length, text.size() - length);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            reason = std::string("read error: ") + std::strerror(errno);
            return std::nullopt;
        }
        length += static_cast<std::size_t>(n);
    }
    text.resize(length);
    return text;
}

}  // namespace kxlsim
