// A stream of bytes in memory that counts what its readers ask of it: the reads, and how far
// into it they reached. Tests of readers show by these counts how they read, not by the clock.
#pragma once

#include "ByteStream.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace filmtest {

class CountingStream : public film::ByteStream {
public:
    struct Counts {
        std::uint64_t reads = 0;
        std::uint64_t furthest = 0;  // the end of the furthest bytes read
    };
    // counts outlives the stream: the reader that takes the stream may drop it.
    CountingStream(std::string bytes, Counts& counts)
        : m_bytes(film::MemoryStream(std::move(bytes))), m_counts(counts) {}
    long long ReadAt(std::uint64_t offset, char* out, std::size_t size) override {
        ++m_counts.reads;
        const long long n = m_bytes->ReadAt(offset, out, size);
        if (n > 0) m_counts.furthest = std::max(m_counts.furthest, offset + static_cast<std::uint64_t>(n));
        return n;
    }
    std::uint64_t Size() const override { return m_bytes->Size(); }
    const std::string& Problem() const override { return m_bytes->Problem(); }

private:
    std::unique_ptr<film::ByteStream> m_bytes;
    Counts& m_counts;
};

}  // namespace filmtest
