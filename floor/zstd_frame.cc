#include "floor/zstd_frame.h"

#include <zstd.h>

#include <memory>

namespace shopfloor {

namespace {

// One context per thread, kept: making one costs more than framing a log.
struct FreeCompressor {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct FreeDecompressor {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

}  // namespace

std::string framed(std::string_view bytes) {
    thread_local const std::unique_ptr<ZSTD_CCtx, FreeCompressor> context = [] {
        std::unique_ptr<ZSTD_CCtx, FreeCompressor> c(ZSTD_createCCtx());
        ZSTD_CCtx_setParameter(c.get(), ZSTD_c_compressionLevel, 1);
        ZSTD_CCtx_setParameter(c.get(), ZSTD_c_checksumFlag, 1);  // a damaged frame is found, not read
        return c;
    }();
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    const size_t size = ZSTD_compress2(context.get(), out.data(), out.size(), bytes.data(), bytes.size());
    if (ZSTD_isError(size)) throw std::runtime_error(std::string("zstd could not frame the bytes: ") +
                                                     ZSTD_getErrorName(size));
    out.resize(size);
    return out;
}

std::string unframed(std::string_view frame) {
    const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN)
        throw DamagedFrame("not a zstd frame that says its size (" + std::to_string(frame.size()) + " bytes)");
    // Each block of a frame holds at most ZSTD_BLOCKSIZE_MAX bytes and takes
    // at least 3 of the frame's: a size past that is a damaged header, for
    // which no buffer is made.
    if (size > (frame.size() / 3 + 1) * static_cast<unsigned long long>(ZSTD_BLOCKSIZE_MAX))
        throw DamagedFrame("the frame says " + std::to_string(size) + " bytes, more than its " +
                           std::to_string(frame.size()) + " bytes can hold");
    thread_local std::unique_ptr<ZSTD_DCtx, FreeDecompressor> context(ZSTD_createDCtx());
    std::string out(size, '\0');
    const size_t got = ZSTD_decompressDCtx(context.get(), out.data(), out.size(), frame.data(), frame.size());
    if (ZSTD_isError(got)) throw DamagedFrame(std::string("zstd: ") + ZSTD_getErrorName(got));
    if (got != size)
        throw DamagedFrame("the frame says " + std::to_string(size) + " bytes and holds " + std::to_string(got));
    return out;
}

}  // namespace shopfloor
