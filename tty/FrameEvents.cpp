#include "FrameEvents.h"

#include <algorithm>

namespace tty {

MeasuredFilm MeasureFilm(film::Film& film, int maxCols, int maxRows) {
    MeasuredFilm result;
    FilmGeometry geometry;
    const std::uint64_t frames = film.FramesKnown();
    for (std::uint64_t k = 0; k < frames; ++k) {
        const film::Picture picture = film.ReadPicture(k);
        if (!picture.problem.empty()) {
            result.problem = "frame " + std::to_string(k + 1) + ": " + picture.problem;
            return result;
        }
        geometry.rows =
            std::max(geometry.rows, static_cast<int>(std::min<std::size_t>(
                                        picture.rows.size(), static_cast<std::size_t>(maxRows) + 1)));
        for (std::size_t r = 0; r < picture.rows.size(); ++r)
            geometry.cols = std::max(geometry.cols, picture.RowWidth(r));
    }
    geometry.cut = geometry.cols > maxCols || geometry.rows > maxRows;
    geometry.cols = std::min(geometry.cols, maxCols);
    geometry.rows = std::min(geometry.rows, maxRows);
    result.geometry = geometry;
    return result;
}

FrameEvents::FrameEvents(film::Film& film, FilmGeometry geometry, const ConvertOptions& options)
    : m_film(film),
      m_frames(film.FramesKnown()),
      m_bOwnDurations(film.HasDurations() && !options.delayGiven),
      m_delayUs(options.delayUs),
      m_screen(geometry.cols, geometry.rows, Charset::utf8, ColorDepth::truecolor) {}

std::uint64_t FrameEvents::StartUs(std::uint64_t k) const {
    return m_bOwnDurations ? m_film.TimeOf(k).startUs : k * m_delayUs;
}

std::uint64_t FrameEvents::EndUs() const {
    if (m_frames == 0) return 0;
    const std::uint64_t last = m_frames - 1;
    const std::uint64_t duration = m_bOwnDurations ? m_film.TimeOf(last).durationUs : m_delayUs;
    return std::max(m_previousUs, StartUs(last) + duration);
}

FrameEvents::Event FrameEvents::Render(std::uint64_t k, bool fromAnything) {
    const film::Picture picture = m_film.ReadPicture(k);
    const int rows = m_screen.Rows();
    const int cols = m_screen.Cols();
    m_screen.Clear();
    for (std::size_t r = 0; r < picture.rows.size() && r < static_cast<std::size_t>(rows); ++r) {
        int col = 0;
        for (const film::Cell& cell : picture.rows[r]) {
            if (col >= cols) break;
            col = m_screen.PutCell(col, static_cast<int>(r), cell);
        }
    }
    m_sink.text.clear();
    if (k == 0 || fromAnything) m_sink.text = "\x1b[?25l";  // the frames have no cursor
    if (fromAnything) m_screen.Invalidate();
    m_screen.Flush(m_sink);
    m_previousUs = std::max(StartUs(k), m_previousUs);
    return {m_previousUs, m_sink.text};
}

}  // namespace tty
