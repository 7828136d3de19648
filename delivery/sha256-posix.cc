/*
 * Hashes the bytes in one OpenSSL call and spells the digest as two lowercase hex digits per byte.
 */
#include "delivery/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace delivery {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256: OpenSSL's EVP_Digest failed");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * size);
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0xA5 becomes "a5".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace delivery
