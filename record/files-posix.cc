// Reading a whole file on POSIX systems: open, fstat for its size, read;
// listing a folder with readdir.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "record/files.h"

namespace record {

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, int error) {
    throw std::runtime_error(utf8_of(file) + ": cannot be read: " + std::strerror(error) +
                             "; check the path, its permissions and the disk");
}

}  // namespace

file_read read_file(const std::filesystem::path& file, std::string& out) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return file_read::missing;
        fail(file, errno);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        fail(file, error);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return file_read::directory;
    }
    // The size fstat gave and one byte more, read at once: a short read is
    // the end of a regular file.  A file still growing (a run going on) is
    // read on to its end.
    out.resize((st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0) + 1);
    size_t have = 0;
    for (;;) {
        if (have == out.size()) out.resize(out.size() * 2);
        const size_t room = out.size() - have;
        const ssize_t n = ::read(fd, out.data() + have, room);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            fail(file, error);
        }
        have += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < room && S_ISREG(st.st_mode)) break;
        if (n == 0) break;
    }
    ::close(fd);
    out.resize(have);
    return file_read::read;
}

std::vector<folder_entry> list_folder(const std::filesystem::path& dir, std::string& error) {
    std::vector<folder_entry> out;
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
