/*
 * Works out the frame size, the frame count and the microseconds per byte once, in the
 * constructor, from the baud rate. TimeOfByteUs scales an offset by the stored rate.
 */
#include "LineSpeed.h"

#include <algorithm>
#include <cmath>

namespace film {

LineSpeed::LineSpeed(int baud, std::uint64_t streamBytes) {
    baud = std::clamp(baud, 0, kMaxBaud);
    if (baud == 0) {
        // m_usPerByte stays 0, so every byte's time is 0.
        m_frameBytes = std::max<std::uint64_t>(streamBytes, 1);
        m_frames = 1;
        return;
    }
    const double bytesPerSecond = static_cast<double>(baud) / kBitsPerByte;
    m_usPerByte = 1e6 / bytesPerSecond;
    m_frameBytes = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::llround(bytesPerSecond / kFramesPerSecond)));
    m_frames = std::max<std::uint64_t>(1, (streamBytes + m_frameBytes - 1) / m_frameBytes);
}

std::uint64_t LineSpeed::TimeOfByteUs(std::uint64_t offset) const {
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(offset) * m_usPerByte));
}

}  // namespace film
