// ByteStream: a recording's bytes, read at any offset, whether the file is plain or compressed.
// A plain file is read where it lies; a compressed one through a DecompressedStream, which
// decompresses as far as the reads ask. A reader of a recording format takes one of these and
// need not know which it has.
#pragma once

#include "Decompress.h"

#include <cstdint>
#include <memory>
#include <string>

namespace film {

class ByteStream {
public:
    // Opens the regular file at path read-only; null with error set when it cannot be opened.
    static std::unique_ptr<ByteStream> Open(const std::string& path, std::string& error,
                                            const DecompressOptions& options = {});
    ~ByteStream();
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    Compression Kind() const;
    // Up to size bytes at offset; fewer at the end of the stream or on a problem.
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size);
    // Why the stream ended before its end (a read error, a cut or damaged compressed file, the
    // free-space guard); empty while it reads well or when it ended whole.
    const std::string& Problem() const;
    // How far into the file reading has come, 0 to 1, having read up to offset.
    double Fraction(std::uint64_t offset) const;

private:
    ByteStream() = default;

    int m_fd = -1;
    std::uint64_t m_size = 0;  // of the plain file, when it opened
    std::unique_ptr<DecompressedStream> m_decompressed;
    std::string m_problem;
};

}  // namespace film
