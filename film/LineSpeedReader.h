// LineSpeedReader: a stream with no times of its own (a VT100 animation, ANSI art) as a
// recording played at a line speed. Its events are the stream's bytes a frame at a time (cut at
// kMaxEventBytes, so that one frame of a long stream at 0 baud is never held whole), put through
// the stream's transform; an event's time is the line time of its first byte. The film's frames
// follow from the line speed alone (EmulatedFilm's uniform frames), so nothing is indexed.
//
// A seek gives the transform the bytes before the place (its history) first, so reading from
// any place gives the same text as reading up to it.
#pragma once

#include "LineSpeed.h"
#include "Recording.h"
#include "StreamTransform.h"

#include <memory>
#include <string>

namespace film {

class LineSpeedReader : public RecordingReader {
public:
    static constexpr std::size_t kMaxEventBytes = 64 * 1024;
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    static constexpr std::size_t kFirstReadBytes = 4096;

    // Reads the first streamBytes of fd, which it takes.
    LineSpeedReader(int fd, std::uint64_t streamBytes, const LineSpeed& speed, RecordingHeader header,
                    std::unique_ptr<StreamTransform> transform);
    ~LineSpeedReader() override;
    LineSpeedReader(const LineSpeedReader&) = delete;
    LineSpeedReader& operator=(const LineSpeedReader&) = delete;

    const RecordingHeader& Header() const override { return m_header; }
    bool Next(RecordedEvent& event, RecordingPlace& place) override;
    void Seek(const RecordingPlace& place) override;
    const std::string& Problem() const override { return m_problem; }
    double Fraction() const override;

    const LineSpeed& Speed() const { return m_speed; }
    std::uint64_t StreamBytes() const { return m_streamBytes; }

private:
    // The stream's bytes [offset, offset + n), through the buffer; false on a read problem.
    bool Read(std::uint64_t offset, std::size_t n, std::string& out);

    int m_fd;
    std::uint64_t m_streamBytes;
    LineSpeed m_speed;
    RecordingHeader m_header;
    std::unique_ptr<StreamTransform> m_transform;
    std::string m_problem;
    std::uint64_t m_offset = 0;
    std::string m_buffer;
    std::uint64_t m_bufferStart = 0;
    std::string m_bytes;
    std::string m_dropped;
};

}  // namespace film
