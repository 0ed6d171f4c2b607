// LineSpeed: the arithmetic of a stream played as a serial line draws it. A byte takes ten bits
// on the line (a start bit, eight data bits, a stop bit), so 9600 baud carries 960 bytes a
// second. A frame is the screen after each 1/30 s of line time: a fixed number of bytes, so frame
// k starts at byte k * FrameBytes() and needs no index entry. Below 300 baud a frame is one byte
// and lasts longer than 1/30 s; at 0 baud the whole stream is one frame, the finished picture.
#pragma once

#include <cstdint>

namespace film {

class LineSpeed {
public:
    static constexpr int kDefaultBaud = 9600;
    static constexpr int kMaxBaud = 10'000'000;
    static constexpr int kBitsPerByte = 10;
    static constexpr int kFramesPerSecond = 30;

    // baud 0 to kMaxBaud; streamBytes is the length of what is drawn.
    LineSpeed(int baud, std::uint64_t streamBytes);

    std::uint64_t FrameBytes() const { return m_frameBytes; }
    // At least one, the last frame perhaps shorter than the others.
    std::uint64_t Frames() const { return m_frames; }
    // The line time at which byte offset starts to arrive, in microseconds (0 at 0 baud).
    double UsPerByte() const { return m_usPerByte; }
    std::uint64_t TimeOfByteUs(std::uint64_t offset) const;

private:
    std::uint64_t m_frameBytes = 1;
    std::uint64_t m_frames = 1;
    double m_usPerByte = 0;
};

}  // namespace film
