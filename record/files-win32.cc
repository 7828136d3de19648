// Reading a whole file on Windows: CreateFileW (the path as UTF-16, so any
// name reads), its size, ReadFile; listing a folder with the standard
// library (UTF-16 names too).
#include <windows.h>

#include <stdexcept>

#include "record/files.h"

namespace record {

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, DWORD error) {
    throw std::runtime_error(utf8_of(file) + ": cannot be read (Windows error " + std::to_string(error) +
                             "); check the path, its permissions and the disk");
}

}  // namespace

std::string utf8_of(const std::filesystem::path& p) {
    // UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
    const std::wstring& w = p.native();
    if (w.empty()) return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

FileRead read_file(const std::filesystem::path& file, std::string& out, size_t max_bytes) {
    // Shared for writing and deleting too: the utility may still be writing
    // the log; it is never written here.
    const HANDLE h =
        CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FileRead::missing;
        // A directory cannot be opened as a file.
        const DWORD attributes = GetFileAttributesW(file.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return FileRead::directory;
        fail(file, error);
    }
    // A pipe or a device is never read: only a file on a disk is a log.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return FileRead::not_regular;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        const DWORD error = GetLastError();
        CloseHandle(h);
        fail(file, error);
    }
    if (static_cast<unsigned long long>(size.QuadPart) > max_bytes) {
        CloseHandle(h);
        return FileRead::too_large;
    }
    // The size and one byte more, read at once: a short read is the end; a
    // file still growing is read up to one byte beyond the most allowed.
    out.resize(static_cast<size_t>(size.QuadPart) + 1);
    size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (have > max_bytes) {
                CloseHandle(h);
                return FileRead::too_large;
            }
            out.resize(out.size() * 2 < max_bytes + 1 ? out.size() * 2 : max_bytes + 1);
        }
        const size_t room = out.size() - have;
        const DWORD ask = room > 0x40000000 ? 0x40000000 : static_cast<DWORD>(room);
        DWORD n = 0;
        if (!ReadFile(h, out.data() + have, ask, &n, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(h);
            fail(file, error);
        }
        have += n;
        if (n < ask) break;  // the end of the file
    }
    CloseHandle(h);
    out.resize(have);
    return FileRead::read;
}

std::vector<FolderEntry> list_folder(const std::filesystem::path& dir, std::string& error) {
    std::vector<FolderEntry> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec))
            out.push_back({it->path().filename().native(), true});
        else if (it->is_directory(type_ec) && !it->is_symlink(type_ec))
            out.push_back({it->path().filename().native(), false});
    }
    if (ec) error = ec.message();
    return out;
}

}  // namespace record
