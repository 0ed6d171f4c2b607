#include "StreamWindow.h"

#include <algorithm>
#include <cstring>

namespace film {

StreamWindow::StreamWindow(ByteStream& stream, std::size_t maxPiece, std::size_t padding)
    : m_stream(stream),
      m_most(maxPiece + kSliceBytes),
      m_padding(padding),
      m_buf(kFirstSliceBytes + padding) {}

void StreamWindow::Seek(std::uint64_t offset) {
    m_problem.clear();
    if (offset >= m_base && offset - m_base <= m_end) return;  // the window holds it still
    m_base = offset;
    m_end = 0;
    m_eof = false;
    m_slice = kSeekSliceBytes;
}

std::string_view StreamWindow::At(std::uint64_t offset, std::size_t want) {
    if (offset < m_base || offset - m_base > m_end) {
        // Outside the window: it starts again there, at the size its reads have come to.
        m_base = offset;
        m_end = 0;
        m_eof = false;
    }
    while (m_end - static_cast<std::size_t>(offset - m_base) < want && !m_eof && m_problem.empty()) {
        if (!Fill(static_cast<std::size_t>(offset - m_base), want)) break;
    }
    const auto from = static_cast<std::size_t>(offset - m_base);
    return {m_buf.data() + from, m_end - from};
}

bool StreamWindow::Fill(std::size_t from, std::size_t want) {
    if (from > 0) {
        std::memmove(m_buf.data(), m_buf.data() + from, m_end - from);
        m_base += from;
        m_end -= from;
    }
    // A slice, or what the piece still lacks; a long piece found a slice at a time (a line not
    // ended yet) reads as much as it holds already, so that it takes a few reads, not many.
    std::size_t size = std::max({m_slice, want - m_end, m_end});
    size = std::min(size, std::max(want - m_end, m_most > m_end ? m_most - m_end : 0));
    const std::size_t needed = m_end + size + m_padding;
    if (m_buf.size() < needed)
        m_buf.resize(std::min(std::max(m_buf.size() * 2, needed), std::max(m_most + m_padding, needed)));
    m_slice = std::min(m_slice * 2, kSliceBytes);
    const long long n = m_stream.ReadAt(m_base + m_end, m_buf.data() + m_end, size);
    if (n < 0) {
        m_problem = m_stream.Problem();
        return false;
    }
    if (n == 0) {
        m_eof = true;
        return false;
    }
    m_end += static_cast<std::size_t>(n);
    return true;
}

}  // namespace film
