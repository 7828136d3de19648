// Reading a whole file on POSIX systems: open, fstat for its size, read;
// listing a folder with readdir.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "record/files.h"
#include "record/utf8_text.h"

namespace record {

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, int error) {
    throw std::runtime_error(utf8_of(file) + ": cannot be read: " + std::strerror(error) +
                             "; check the path, its permissions and the disk");
}

}  // namespace

std::string utf8_of(const std::filesystem::path& p) {
    return escape_non_utf8(p.native());
}

FileRead read_file(const std::filesystem::path& file, std::string& out, size_t max_bytes) {
    // Without waiting: a FIFO opens at once (and is then refused), it does
    // not wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FileRead::missing;
        fail(file, errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        fail(file, error);
    }
    if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max_bytes) {
        ::close(fd);
        return S_ISDIR(st.st_mode)   ? FileRead::directory
               : S_ISREG(st.st_mode) ? FileRead::too_large
                                     : FileRead::not_regular;
    }
    // The size fstat gave and one byte more, read at once: a short read is
    // the end of a regular file.  A file still growing (a run going on) is
    // read on to its end, up to one byte beyond the most allowed.
    out.resize(static_cast<size_t>(st.st_size) + 1);
    size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (have > max_bytes) {
                ::close(fd);
                return FileRead::too_large;
            }
            out.resize(std::min(out.size() * 2, max_bytes + 1));
        }
        const size_t room = out.size() - have;
        const ssize_t n = ::read(fd, out.data() + have, room);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            fail(file, error);
        }
        have += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < room) break;
    }
    ::close(fd);
    out.resize(have);
    return FileRead::read;
}

std::vector<FolderEntry> list_folder(const std::filesystem::path& dir, std::string& error) {
    std::vector<FolderEntry> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        error = std::strerror(errno);
        return out;
    }
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) error = std::strerror(errno);
            break;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        unsigned char type = e->d_type;
        struct stat st;
        if (type == DT_UNKNOWN) {  // the file system does not say
            if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISLNK(st.st_mode)   ? DT_LNK
                   : S_ISDIR(st.st_mode) ? DT_DIR
                   : S_ISREG(st.st_mode) ? DT_REG
                                         : 0;
        }
        if (type == DT_LNK)  // a link to a file counts as the file; one to a folder is not followed
            type = ::fstatat(::dirfd(d), name, &st, 0) == 0 && S_ISREG(st.st_mode) ? DT_REG : 0;
        if (type == DT_REG || type == DT_DIR) out.push_back({name, type == DT_REG});
    }
    ::closedir(d);
    return out;
}

}  // namespace record
