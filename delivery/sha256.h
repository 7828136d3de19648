// SHA-256 digests, as lowercase hex: the system's own implementation
// (OpenSSL's libcrypto on Linux, CNG's BCrypt on Windows).
#ifndef DELIVERY_SHA256_H
#define DELIVERY_SHA256_H

#include <string>
#include <string_view>

namespace delivery {

std::string sha256_hex(std::string_view bytes);

// A run's identity on the floor: the digest of its two logs' digests, so
// that the same two logs, however and whenever they arrive, are one run.
inline std::string run_identity(std::string_view protocol_log, std::string_view screen_log) {
    return sha256_hex(sha256_hex(protocol_log) + sha256_hex(screen_log));
}

}  // namespace delivery

#endif
