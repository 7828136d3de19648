/*
 * Feeds the input piece by piece to one BCrypt hash object, releases the handles, and only then
 * throws or returns the digest in hex.
 */
#include "delivery/sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

namespace delivery {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[32];
    // BCryptHash takes a ULONG length: hash in pieces through a hash object.
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 &&
              BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        // At most 1 GiB a piece, so the cast to ULONG cannot truncate. Empty input makes no pass
        // and goes straight to the finish.
        const ULONG piece = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 30));
        ok = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done)), piece, 0) >= 0;
        done += piece;
    }
    ok = ok && BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
    // The hash goes before its provider, on failure too: the throw comes after both.
    if (hash) BCryptDestroyHash(hash);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
    if (!ok) throw std::runtime_error("SHA-256: the system's BCrypt hash failed");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace delivery
