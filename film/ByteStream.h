// ByteStream: the bytes of a recording, read at any offset: a file, a decompressed copy of one,
// or memory (tests, fuzzers). A reader asks for bounded slices, so a stream of any length is read
// in flat memory, and it comes back to a place by asking for that offset again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace film {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Copies up to size bytes from offset into out; 0 at the end, -1 on a read error (then
    // Problem() says why).
    virtual long long ReadAt(std::uint64_t offset, char* out, std::size_t size) = 0;
    // The stream's length when known (for the index's fraction), else 0.
    virtual std::uint64_t Size() const = 0;
    virtual const std::string& Problem() const = 0;
};

// A file opened read-only; nullptr with error when it cannot be opened.
std::unique_ptr<ByteStream> OpenFileStream(const std::string& path, std::string& error);
// Bytes held in memory.
std::unique_ptr<ByteStream> MemoryStream(std::string bytes);

}  // namespace film
