/*
 * Serves a film from frames kept in memory. The constructor stores each frame's start as the
 * running sum of the durations before it. RevealGradually and Index let frames become known a step
 * at a time, as a film still being indexed would. ReadPicture can give every cell one style, and
 * TimeOf reports times only when durations are switched on.
 */
#include "MemoryFilm.h"

#include <algorithm>

MemoryFilm::MemoryFilm(std::string title, std::vector<Frame> frames, film::Format format)
    : m_title(std::move(title)), m_frames(std::move(frames)), m_format(format), m_nKnown(m_frames.size()) {
    std::uint64_t at = 0;
    for (const Frame& f : m_frames) {
        // Each frame starts where the ones before it end: durations 100, 200, 100 give starts 0,
        // 100, 300 in the duration's count.
        m_startsUs.push_back(at);
        at += static_cast<std::uint64_t>(f.duration.count());
    }
}

void MemoryFilm::RevealGradually(std::uint64_t known, std::uint64_t step) {
    // known is capped at the frame count, and every later Index call adds step to it.
    m_nKnown = std::min<std::uint64_t>(known, m_frames.size());
    m_nStep = step;
}

void MemoryFilm::Index(std::size_t) {
    // The size argument is ignored; each call reveals m_nStep more frames, capped at the total.
    m_nKnown = std::min<std::uint64_t>(m_frames.size(), m_nKnown + m_nStep);
}

double MemoryFilm::IndexedFraction() const {
    // An empty film counts as fully indexed, which also avoids dividing by zero.
    return m_frames.empty() ? 1.0 : static_cast<double>(m_nKnown) / static_cast<double>(m_frames.size());
}

film::Frame MemoryFilm::ReadFrame(std::uint64_t k) {
    return {m_frames[k].lines, {}};
}

film::Picture MemoryFilm::ReadPicture(std::uint64_t k) {
    film::Picture picture = Film::ReadPicture(k);
    if (m_paint) {
        for (auto& row : picture.rows) {
            for (film::Cell& cell : row) cell.style = *m_paint;
        }
    }
    return picture;
}

film::FrameTime MemoryFilm::TimeOf(std::uint64_t k) const {
    // With durations off, every frame gets a default-constructed FrameTime.
    if (!m_bDurations) return {};
    return {m_startsUs[k], static_cast<std::uint64_t>(m_frames[k].duration.count())};
}

MemoryFilm NumberedFilm(int count, int ms, int width, int height) {
    std::vector<MemoryFilm::Frame> frames;
    for (int k = 0; k < count; ++k) {
        std::vector<std::string> lines(static_cast<std::size_t>(height),
                                       std::string(static_cast<std::size_t>(width), '.'));
        const std::string label = "frame " + std::to_string(k);
        // The label is written from column 1 of the middle row: a height of 5 puts it in row 2.
        lines[static_cast<std::size_t>(height / 2)].replace(1, label.size(), label);
        frames.push_back({std::move(lines), std::chrono::milliseconds(ms)});
    }
    return MemoryFilm("numbers", std::move(frames));
}
