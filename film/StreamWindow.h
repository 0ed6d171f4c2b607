// StreamWindow: a ByteStream read through a window of memory, so that a reader of many small
// pieces (a ttyrec's 12-byte headers and short records, an asciicast's lines) asks the stream
// for a slice at a time, not for each piece. The first read is small, so that the first frame of
// a large file costs what a small file's does, and each read after it doubles, up to kSliceBytes;
// after a Seek the first read is smaller still (a reader of one frame wants an event or two).
// A piece is held whole: the window grows to hold it, up to a slice more than the largest piece
// its reader asks for. Each view keeps padding readable bytes behind it (simdjson parses a line
// where it lies).
#pragma once

#include "ByteStream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace film {

class StreamWindow {
public:
    static constexpr std::size_t kSliceBytes = 1u << 20;
    static constexpr std::size_t kFirstSliceBytes = 16u << 10;
    static constexpr std::size_t kSeekSliceBytes = 4u << 10;

    // maxPiece: the most a reader asks for at one offset (a line or a record at its longest).
    StreamWindow(ByteStream& stream, std::size_t maxPiece, std::size_t padding = 0);

    // Reading goes on at offset, and a read problem is forgotten. Away from the window, the next
    // read is a small one.
    void Seek(std::uint64_t offset);
    // The bytes from offset on: at least want of them, unless the stream ends first or a read
    // fails (Problem() then says why); more when the window holds more. The view is valid until
    // the next call; the bytes before offset may be dropped.
    std::string_view At(std::uint64_t offset, std::size_t want);
    // The bytes readable from at (a byte of the last view) to the window's end, padding included.
    std::size_t CapacityFrom(const char* at) const {
        return static_cast<std::size_t>(m_buf.data() + m_buf.size() - at);
    }
    const std::string& Problem() const { return m_problem; }
    ByteStream& Stream() const { return m_stream; }

private:
    // Reads one slice more behind the window's bytes from m_base + from, which are kept (those
    // before are dropped); false at the end of the stream or on a problem.
    bool Fill(std::size_t from, std::size_t want);

    ByteStream& m_stream;
    std::size_t m_most;  // the bytes the window holds at most
    std::size_t m_padding;
    std::vector<char> m_buf;
    std::uint64_t m_base = 0;  // the stream offset of m_buf[0]
    std::size_t m_end = 0;     // the bytes read end at m_buf[m_end]
    std::size_t m_slice = kFirstSliceBytes;
    bool m_eof = false;  // the stream ended at m_base + m_end
    std::string m_problem;
};

}  // namespace film
