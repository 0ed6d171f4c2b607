#include "FrameEvents.h"

#include "FolderFilm.h"
#include "LineFilm.h"

#include <algorithm>

namespace tty {

namespace {

// Whether every line of a frame is printable ASCII, which decodes one cell a byte.
bool AllAscii(const film::Frame& frame) {
    for (const std::string& line : frame.lines)
        for (const char c : line)
            if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Whether the film is one of our text readers, whose pictures are their lines decoded (they keep
// Film::ReadPicture): then a frame of plain ASCII can be used as its bytes, and any other frame
// they read is decoded here rather than read again. Any other film is read as pictures.
bool DecodesItsLines(const film::Film& film) {
    return dynamic_cast<const film::LineFilm*>(&film) || dynamic_cast<const film::FolderFilm*>(&film);
}

}  // namespace

MeasuredFilm MeasureFilm(film::Film& film, int maxCols, int maxRows) {
    MeasuredFilm result;
    FilmGeometry geometry;
    const std::uint64_t frames = film.FramesKnown();
    const bool recording = film.IsTerminalRecording();
    const bool text = DecodesItsLines(film);
    const auto grow = [&](std::size_t rows, int width) {
        geometry.rows =
            std::max(geometry.rows,
                     static_cast<int>(std::min<std::size_t>(rows, static_cast<std::size_t>(maxRows) + 1)));
        geometry.cols = std::max(geometry.cols, width);
    };
    for (std::uint64_t k = 0; k < frames; ++k) {
        // A recording's frames are its terminal's screens: the first and the last say its size.
        if (recording && k != 0 && k + 1 != frames) continue;
        // The last one's size is in the index: reading it would play the whole film once more.
        if (recording && k != 0) {
            if (const std::optional<std::pair<int, int>> size = film.EndScreenSize()) {
                grow(static_cast<std::size_t>(size->second), size->first);
                continue;
            }
        }
        film::Picture picture;
        if (text) {
            // A text frame of plain ASCII is measured on its bytes, without decoding it.
            film::Frame frame = film.ReadFrame(k);
            if (frame.problem.empty() && AllAscii(frame)) {
                std::size_t widest = 0;
                for (const std::string& line : frame.lines) widest = std::max(widest, line.size());
                grow(frame.lines.size(), static_cast<int>(widest));
                continue;
            }
            picture = film::PictureOfFrame(std::move(frame), film.TextEncoding());
        } else {
            picture = film.ReadPicture(k);
        }
        if (!picture.problem.empty()) {
            result.problem = "frame " + std::to_string(k + 1) + ": " + picture.problem;
            return result;
        }
        int widest = 0;
        for (std::size_t r = 0; r < picture.rows.size(); ++r) widest = std::max(widest, picture.RowWidth(r));
        grow(picture.rows.size(), widest);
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
      m_bText(DecodesItsLines(film)),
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

void FrameEvents::DrawRow(const film::Picture& picture, std::size_t r) {
    CellGrid& canvas = m_screen.Canvas();
    const int row = static_cast<int>(r);
    canvas.ClearRow(row);
    canvas.PutCells(0, row, picture.rows[r]);
}

void FrameEvents::Draw(const film::Picture& picture) {
    const auto rows = std::min(picture.rows.size(), static_cast<std::size_t>(m_screen.Rows()));
    // The drawing's tables (clusters, 24-bit styles) are emptied by a clear: one that has grown
    // past kMaxTableBytes is cleared and drawn whole.
    constexpr std::size_t kMaxTableBytes = 1u << 20;
    const bool withIds = picture.rowIds.size() == picture.rows.size() && picture.rows.size() == rows;
    if (!withIds || m_drawnIds.size() != rows || m_screen.Canvas().TableBytes() > kMaxTableBytes) {
        m_screen.Clear();
        for (std::size_t r = 0; r < rows; ++r) DrawRow(picture, r);
        m_drawnIds = withIds ? picture.rowIds : std::vector<std::uint64_t>{};
        return;
    }
    if (const int n = film::FollowRowIds(m_drawnIds, picture.rowIds))
        m_screen.Canvas().ScrollRows(0, static_cast<int>(rows) - 1, n);
    for (std::size_t r = 0; r < rows; ++r) {
        if (picture.rowIds[r] == m_drawnIds[r]) continue;
        DrawRow(picture, r);
        m_drawnIds[r] = picture.rowIds[r];
    }
}

FrameEvents::Event FrameEvents::Render(std::uint64_t k, bool fromAnything) {
    const int rows = m_screen.Rows();
    // A text frame of plain ASCII goes on the screen a byte a cell, as decoding it would put it.
    std::optional<film::Frame> text;
    if (m_bText) text = m_film.ReadFrame(k);
    if (text && AllAscii(*text)) {
        m_screen.Clear();
        m_drawnIds.clear();
        for (std::size_t r = 0; r < text->lines.size() && r < static_cast<std::size_t>(rows); ++r) {
            m_screen.Canvas().PutAscii(0, static_cast<int>(r), text->lines[r]);
        }
    } else if (text) {
        Draw(film::PictureOfFrame(std::move(*text), m_film.TextEncoding()));
    } else {
        Draw(m_film.PictureAt(k));
    }
    m_sink.text.clear();
    if (k == 0 || fromAnything) m_sink.text = "\x1b[?25l";  // the frames have no cursor
    if (fromAnything) m_screen.Invalidate();
    m_screen.Flush(m_sink);
    m_previousUs = std::max(StartUs(k), m_previousUs);
    return {m_previousUs, m_sink.text};
}

}  // namespace tty
