// ByteStream: the bytes of a recording, read at any offset: a file, plain or compressed alike
// (a compressed one through a DecompressedStream, which decompresses as far as the reads ask),
// or memory (tests, fuzzers). A reader asks for bounded slices, so a stream of any length is
// read in flat memory, and it comes back to a place by asking for that offset again. A reader
// of a recording format takes one of these and need not know which it has.
#pragma once

#include "Decompress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace film {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Copies up to size bytes from offset into out; 0 at the end, -1 on a read error or when a
    // compressed file ends before its end (then Problem() says why).
    virtual long long ReadAt(std::uint64_t offset, char* out, std::size_t size) = 0;
    // The stream's length when known (a plain file, memory), else 0.
    virtual std::uint64_t Size() const = 0;
    virtual const std::string& Problem() const = 0;
    // How far into the stream reading has come, 0 to 1, having read up to offset.
    virtual double Fraction(std::uint64_t offset) const;
    // The compression of the file (none for a plain file and for memory).
    virtual Compression Kind() const { return Compression::none; }
};

// The regular file at path, read-only; nullptr with error when it cannot be opened.
std::unique_ptr<ByteStream> OpenFileStream(const std::string& path, std::string& error,
                                           const DecompressOptions& options = {});
// The regular file open on fd, which the stream takes; nullptr with error when it is not one.
std::unique_ptr<ByteStream> DescriptorStream(int fd, std::string& error);
// A compressed file already being decompressed (the opener read its first bytes to choose the
// format): its reads go on from what came out, with nothing decompressed twice.
std::unique_ptr<ByteStream> DecompressingStream(std::unique_ptr<DecompressedStream> decompressed);
// Bytes held in memory.
std::unique_ptr<ByteStream> MemoryStream(std::string bytes);

}  // namespace film
