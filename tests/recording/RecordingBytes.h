// Helpers of the recording tests: ttyrec bytes made from records (TtyrecBytes.h), and a reader
// of events held in memory (for what ttyrec cannot hold, such as markers).
#pragma once

#include "Recording.h"
#include "TtyrecBytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace recordingtest {

// Events in memory; an event's place is its position in the list.
class MemoryReader : public film::RecordingReader {
public:
    MemoryReader(film::RecordingHeader header, std::vector<film::RecordedEvent> events)
        : m_header(std::move(header)), m_events(std::move(events)) {}
    const film::RecordingHeader& Header() const override { return m_header; }
    bool Next(film::RecordedEvent& event, film::RecordingPlace& place) override {
        if (m_next >= m_events.size()) return false;
        place = {m_next, 0};
        event = m_events[m_next++];
        return true;
    }
    void Seek(const film::RecordingPlace& place) override { m_next = place.offset; }
    const std::string& Problem() const override { return m_problem; }
    double Fraction() const override {
        return m_events.empty() ? 1.0 : static_cast<double>(m_next) / static_cast<double>(m_events.size());
    }

private:
    film::RecordingHeader m_header;
    std::vector<film::RecordedEvent> m_events;
    std::uint64_t m_next = 0;
    std::string m_problem;
};

}  // namespace recordingtest
