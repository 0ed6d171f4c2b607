/*
 * Builds test inputs in each compression format with that format's own library, so the
 * decompressors are checked against separate encoders. Each helper sizes its output string to a
 * worst-case bound and compresses in one call. It then shrinks the string to the real length and
 * throws std::runtime_error when the library reports failure. Compress picks the helper by format
 * and returns the bytes unchanged for none.
 */
#include "Compressors.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace filmtest {

namespace {

std::string Gzip(std::string_view bytes) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer rather than a zlib
    // one; level 6 with memory level 8.
    if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // One Z_FINISH call is enough because the output already holds deflateBound plus slack, so
    // anything but Z_STREAM_END is a failure.
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // deflateEnd runs before the throw, so the stream's memory is freed on both paths.
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

std::string Bzip2(std::string_view bytes) {
    std::string out(bytes.size() + bytes.size() / 100 + 600, '\0');
    auto size = static_cast<unsigned>(out.size());
    // A block size of 1 gives 100 kB blocks, as the header promises; verbosity and work factor 0
    // keep the library defaults.
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(bytes.data()),
                                 static_cast<unsigned>(bytes.size()), 1, 0, 0) != BZ_OK)
        throw std::runtime_error("BZ2_bzBuffToBuffCompress");
    out.resize(size);
    return out;
}

std::string Xz(std::string_view bytes) {
    std::string out(lzma_stream_buffer_bound(bytes.size()), '\0');
    std::size_t size = 0;
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(bytes.data()),
                                bytes.size(), reinterpret_cast<uint8_t*>(out.data()), &size,
                                out.size()) != LZMA_OK)
        throw std::runtime_error("lzma_easy_buffer_encode");
    out.resize(size);
    return out;
}

std::string Zstd(std::string_view bytes) {
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    // Level 3; the return is either the written length or an error code that only ZSTD_isError
    // tells apart.
    const std::size_t size = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
    if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress");
    out.resize(size);
    return out;
}

}  // namespace

std::string Compress(film::Compression format, std::string_view bytes) {
    switch (format) {
        case film::Compression::gzip:
            return Gzip(bytes);
        case film::Compression::bzip2:
            return Bzip2(bytes);
        case film::Compression::xz:
            return Xz(bytes);
        case film::Compression::zstd:
            return Zstd(bytes);
        case film::Compression::none:
            break;
    }
    // none, and any value the switch does not list, gives a plain copy.
    return std::string(bytes);
}

}  // namespace filmtest
