// Reading a description's file on Windows: the file system holds no FIFOs
// (a named pipe or a device such as NUL is no regular file and is refused
// by its status, before it is opened), so the file's status is checked and
// the file read through a stream, at most limit + 1 bytes of it.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "kxlsim/description/description_file.h"

namespace kxlsim {

namespace {

std::string too_large(std::size_t limit) {
    return "it is larger than " + std::to_string(limit) + " bytes, far more than a board description holds";
}

}  // namespace

std::optional<std::string> read_description_file(const std::string& path, std::size_t limit,
                                                 std::string& reason) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
        reason = "it is a directory";
        return std::nullopt;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        reason = "it is not a regular file (a pipe or a device)";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    std::string text(limit + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        reason = "read error";
        return std::nullopt;
    }
    const auto length = static_cast<std::size_t>(in.gcount());
    if (length > limit) {
        reason = too_large(limit);
        return std::nullopt;
    }
    text.resize(length);
    return text;
}

}  // namespace kxlsim
