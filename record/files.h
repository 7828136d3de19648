// The files the tool reads: a whole file in one open and one read, and
// paths as UTF-8 text (the records, messages and command line are UTF-8 on
// every system; on Windows a path is UTF-16 underneath).
#ifndef RECORD_FILES_H
#define RECORD_FILES_H

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace record {

enum class FileRead { read, missing, directory, not_regular, too_large };

// The largest log read: far above any log of a real run (the largest the
// simulated board's faults make is some 35 KB; a run in continuous mode
// writes some 740 bytes a round to each log, so this holds some 22,000
// rounds); a larger file is refused, which bounds the memory a run's
// record takes.
inline constexpr size_t kMaxLogBytes = 16u << 20;

// Reads the whole of `file` into `out` (its old content replaced, its
// capacity reused); says so, or that there is no such file, that it is a
// directory, that it is no regular file (a FIFO, a device: opened without
// waiting, never read) or that it holds more than `max_bytes` (`out` then
// undefined; never more than max_bytes + 1 bytes are read, a file that
// grows while read included).  Throws std::runtime_error naming the file
// and what to do when it exists but cannot be read (no permission, a
// failing disk).
FileRead read_file(const std::filesystem::path& file, std::string& out, size_t max_bytes = kMaxLogBytes);

// What a folder holds that a search for runs looks at: its files (regular
// files, a link to one too) and its folders (not a link to one), by name.
struct FolderEntry {
    std::filesystem::path::string_type name;
    bool is_file;  // else a folder
};

// The entries of `dir` in the order the file system lists them; the
// reason in `error` when it cannot be listed (or not to its end: what was
// listed before is kept).  The type the listing gives with each name is
// taken, so that the file system is asked again only where it leaves it
// open (a link, a file system that does not say).
std::vector<FolderEntry> list_folder(const std::filesystem::path& dir, std::string& error);

// A path as UTF-8 text, and UTF-8 text as a path.  Bytes of a name that
// are no UTF-8 (a folder named on a Windows-1251 PC, copied as it was) show
// as \xNN, so that the text is always UTF-8.
std::string utf8_of(const std::filesystem::path& p);
inline std::filesystem::path path_of_utf8(std::string_view s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

}  // namespace record

#endif
