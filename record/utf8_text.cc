/*
 * Walks bytes from left to right, asking sequence_at at each position for the length of a valid
 * UTF-8 sequence. escape_non_utf8 copies what is valid and spells out the rest, while
 * looks_like_utf8 gives up at the first invalid byte.
 */
#include "record/utf8_text.h"

namespace record {

namespace {

// The length of the well-formed UTF-8 sequence at `s[i]` (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0.
size_t sequence_at(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    // Only the second byte's range depends on the lead: E0 80 would be overlong, ED A0 a
    // surrogate, F4 90 above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below, since b does not check bounds.
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

std::string escape_non_utf8(std::string_view bytes) {
    size_t ascii = 0;
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
    if (ascii == bytes.size()) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = sequence_at(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        static const char hex[] = "0123456789ABCDEF";
        // Only one byte is consumed, so a valid sequence right after a bad byte is still found; a
        // cut-short E2 82 becomes \xE2\x82 in two rounds.
        const unsigned char c = static_cast<unsigned char>(bytes[i++]);
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

bool looks_like_utf8(std::string_view bytes) {
    bool beyond_ascii = false;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = sequence_at(bytes, i);
        if (n == 0) return false;
        beyond_ascii = beyond_ascii || n > 1;
        i += n;
    }
    return beyond_ascii;
}

}  // namespace record
