// Bytes kept in a zstd frame (Debian's libzstd): what the floor's store
// keeps of a run's logs and record, some a quarter of their size.  A
// frame says its own content's size, so the bytes come back exactly as
// they were.
#ifndef FLOOR_ZSTD_FRAME_H
#define FLOOR_ZSTD_FRAME_H

#include <stdexcept>
#include <string>
#include <string_view>

namespace shopfloor {

// A frame that cannot be read (cut short, not a zstd frame, its checksum
// wrong, of a size other than it says, or saying more than its blocks can
// hold); what() says what was found.
struct DamagedFrame : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// `bytes` in one frame, with its checksum (zstd's fastest level: the store
// writes frames for every run it adds).
std::string framed(std::string_view bytes);
// The bytes of `frame`; throws DamagedFrame.
std::string unframed(std::string_view frame);

}  // namespace shopfloor

#endif
