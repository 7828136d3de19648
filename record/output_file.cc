/*
 * Replaces a file only once its new content is complete. Content goes to a hidden temporary beside
 * the target, and put_in_place() flushes, closes and renames it over the target. If the object is
 * destroyed before that succeeds, the temporary is removed and the previous file stays. Failures
 * to create, write or rename are thrown with both the path and the system's reason.
 */
#include "record/output_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "record/files.h"

#if defined(_WIN32)
#include <process.h>
#define KTR_PROCESS_ID _getpid()
#else
#include <unistd.h>
#define KTR_PROCESS_ID ::getpid()
#endif

namespace record {

namespace {

std::string reason_of(int error) {
    return error ? std::string(std::strerror(error)) : std::string("the system gave no reason");
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path path) : path_(std::move(path)) {
    // Hidden, in the same folder (a rename within one file system), and
    // this process's own.
    std::string name(1, '.');
    name += utf8_of(path_.filename());
    name += ".part-";
    name += std::to_string(KTR_PROCESS_ID);
    static int outputs = 0;  // two outputs of one process never share one
    name += '-';
    name += std::to_string(++outputs);
    temporary_ = path_.parent_path() / path_of_utf8(name);
    // Cleared so that an old error is not reported as the reason; a value still 0 gives "the
    // system gave no reason".
    errno = 0;
    out_.open(temporary_, std::ios::binary | std::ios::trunc);
    if (!out_)
        throw std::runtime_error("cannot write " + utf8_of(path_) + ": cannot create " + utf8_of(temporary_) +
                                 " beside it (" + reason_of(errno) +
                                 "); check that its folder exists and is writable");
}

OutputFile::~OutputFile() {
    if (placed_) return;
    if (out_.is_open()) out_.close();
    // A destructor must not throw, so a failed removal is passed over.
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
}

std::string OutputFile::failure() const {
    return "writing " + utf8_of(path_) + " failed (" + reason_of(error_ ? error_ : errno) +
           "); the previous " + utf8_of(path_.filename()) +
           ", if any, is left as it was: free some space on its disk (or check it) "
           "and run again";
}

void OutputFile::put_in_place() {
    errno = 0;
    out_.flush();
    // Closing can fail too, so the stream is tested again before the rename; otherwise a cut file
    // could replace a good one.
    if (out_) out_.close();
    if (!out_) {
        // Kept at once, since later calls may change errno.
        error_ = errno;
        throw std::runtime_error(failure());
    }
    std::error_code ec;
    std::filesystem::rename(temporary_, path_, ec);
    if (ec)
        throw std::runtime_error("cannot put " + utf8_of(path_) + " in place: renaming " +
                                 utf8_of(temporary_) + " over it failed (" + ec.message() +
                                 "); the previous file, if any, is left as it was: check the folder's "
                                 "permissions");
    placed_ = true;
}

bool same_file(const std::filesystem::path& input, const std::filesystem::path& output) {
    std::error_code ec;
    // With an error code nothing is thrown, and an output that does not exist yet gives false.
    return std::filesystem::equivalent(input, output, ec) && !ec;
}

}  // namespace record
