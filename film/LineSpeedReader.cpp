/*
 * Reads the stream through one buffer filled by pread and hands it out as frame-sized output
 * events. Next takes the bytes from m_offset to the next frame boundary, converts them through the
 * transform, flushes the transform at the stream's end and moves m_offset on. Seek resets the
 * transform and feeds it the bytes before the new place, throwing away their converted text. A
 * read problem stays in m_problem and stops Next until the next Seek.
 */
#include "LineSpeedReader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace film {

LineSpeedReader::LineSpeedReader(int fd, std::uint64_t streamBytes, const LineSpeed& speed,
                                 RecordingHeader header, std::unique_ptr<StreamTransform> transform)
    : m_fd(fd),
      m_streamBytes(streamBytes),
      m_speed(speed),
      m_header(std::move(header)),
      m_transform(std::move(transform)) {}

LineSpeedReader::~LineSpeedReader() {
    if (m_fd >= 0) ::close(m_fd);
}

bool LineSpeedReader::Read(std::uint64_t offset, std::size_t n, std::string& out) {
    out.clear();
    while (n > 0) {
        // The buffer is refilled only when offset lies outside [m_bufferStart, m_bufferStart +
        // size).
        if (offset < m_bufferStart || offset >= m_bufferStart + m_buffer.size()) {
            // Reading on from the buffer reads a whole one; a seek, or the first read, only what
            // a few frames need, so that a jump or the first frame costs the same in any file.
            const bool onwards = !m_buffer.empty() && offset == m_bufferStart + m_buffer.size();
            const std::size_t want = onwards ? kBufferBytes : kFirstReadBytes;
            m_buffer.resize(want);
            std::size_t got = 0;
            for (;;) {
                // pread leaves the descriptor's position alone and is retried on EINTR. A short
                // read is accepted, and the outer loop refills for the rest.
                const ssize_t r = ::pread(m_fd, m_buffer.data(), want, static_cast<off_t>(offset));
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) {
                    m_problem = std::strerror(errno);
                    m_buffer.clear();
                    return false;
                }
                got = static_cast<std::size_t>(r);
                break;
            }
            m_buffer.resize(got);
            m_bufferStart = offset;
            // Zero bytes here means the file holds fewer than m_streamBytes bytes.
            if (got == 0) {
                m_problem = "the file ended before its " + std::to_string(m_streamBytes) + " bytes";
                return false;
            }
        }
        const std::size_t at = static_cast<std::size_t>(offset - m_bufferStart);
        // The take is limited to what the buffer holds. The next pass then refills onwards with
        // kBufferBytes.
        const std::size_t take = std::min(n, m_buffer.size() - at);
        out.append(m_buffer, at, take);
        offset += take;
        n -= take;
    }
    return true;
}

bool LineSpeedReader::Next(RecordedEvent& event, RecordingPlace& place) {
    if (!m_problem.empty() || m_offset >= m_streamBytes) return false;
    // To the end of the frame, the end of the stream, or kMaxEventBytes, whichever comes first.
    const std::uint64_t frameEnd = (m_offset / m_speed.FrameBytes() + 1) * m_speed.FrameBytes();
    const std::uint64_t end = std::min({frameEnd, m_streamBytes, m_offset + kMaxEventBytes});
    if (!Read(m_offset, static_cast<std::size_t>(end - m_offset), m_bytes)) return false;
    place = {m_offset, 0};
    event.kind = RecordedEvent::Kind::output;
    event.timeUs = m_speed.TimeOfByteUs(m_offset);
    event.data.clear();
    m_transform->Convert(m_bytes, event.data);
    // The transform is flushed only by the event that reaches the stream's end.
    if (end == m_streamBytes) m_transform->Finish(event.data);
    event.cols = event.rows = 0;
    m_offset = end;
    return true;
}

void LineSpeedReader::Seek(const RecordingPlace& place) {
    m_problem.clear();
    // Clamped, so a place past the end makes Next return false.
    m_offset = std::min(place.offset, m_streamBytes);
    m_transform->Reset();
    // With m_offset at 100 and a history of 256 bytes, from is 0, so only 100 bytes are replayed.
    const std::uint64_t from = m_offset - std::min<std::uint64_t>(m_offset, m_transform->HistoryBytes());
    // A failed read leaves m_problem set, so Next returns false until the next Seek.
    if (from < m_offset && Read(from, static_cast<std::size_t>(m_offset - from), m_bytes)) {
        m_dropped.clear();
        m_transform->Convert(m_bytes, m_dropped);
    }
}

double LineSpeedReader::Fraction() const {
    // An empty stream reports that it is complete.
    return m_streamBytes == 0 ? 1.0 : static_cast<double>(m_offset) / static_cast<double>(m_streamBytes);
}

}  // namespace film
