// Reading a board description's file: only a regular file, opened without
// waiting (a FIFO named by KXLSIM_BOARD must not stop KXL_init), and only
// up to a size far above any description (a device such as /dev/zero, or a
// huge file, must not fill the memory).
#ifndef KXLSIM_DESCRIPTION_DESCRIPTION_FILE_H
#define KXLSIM_DESCRIPTION_DESCRIPTION_FILE_H

#include <cstddef>
#include <optional>
#include <string>

namespace kxlsim {

// The largest description read, in bytes.  The largest description of
// every fault at once is a few kilobytes; 1 MiB leaves room for lists of
// thousands of cells and for long comments.
inline constexpr std::size_t kMaxDescriptionBytes = std::size_t{1} << 20;

// The whole of the regular file at `path`, at most `limit` bytes long.  On
// failure nullopt, and `reason` says why, as the end of a sentence: "No
// such file or directory", "it is a directory", "it is not a regular file
// ...", "it is larger than ... bytes ...", "read error: ...".
std::optional<std::string> read_description_file(const std::string& path, std::size_t limit,
                                                 std::string& reason);

}  // namespace kxlsim

#endif  // KXLSIM_DESCRIPTION_DESCRIPTION_FILE_H
