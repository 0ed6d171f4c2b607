// FrameEvents: a film's frames as the output a terminal of the film's size is sent, each with
// the time it starts. The asciicast writer and the web export write these as output events.
//
// A frame's bytes bring the terminal from the frame before to this one (our Screen's cell
// diff, 24-bit colour); the first frame starts from a blank terminal with the cursor hidden.
// Asked for a frame "from anything", the bytes are a full redraw (SGR reset, erase, every cell)
// that shows the frame whatever the terminal showed, with the pen known after it: what a
// segment of the web export opens with, so a seek there lands on the same picture.
//
// A recording's pictures say which rows hold what they held (film::Picture::rowIds): the
// screen's drawing then keeps the rows it has, moves those that scrolled, and draws again only
// the others, so a frame costs what changed in it rather than the whole screen.
#pragma once

#include "Converter.h"
#include "Screen.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tty {

// The size a film is written at: its widest row and its most rows, cut at the bounds.
struct FilmGeometry {
    int cols = 1;
    int rows = 1;
    bool cut = false;  // some frame was wider or taller than the bounds
};

// Reads every frame once for its size. Why a frame cannot be read, or the geometry.
struct MeasuredFilm {
    std::optional<FilmGeometry> geometry;
    std::string problem;
};
MeasuredFilm MeasureFilm(film::Film& film, int maxCols, int maxRows);

class FrameEvents {
public:
    FrameEvents(film::Film& film, FilmGeometry geometry, const ConvertOptions& options);

    std::uint64_t Frames() const { return m_frames; }
    struct Event {
        std::uint64_t atUs = 0;  // never before the frame before's
        const std::string& bytes;
    };
    // Frame k, asked for in order from 0. fromAnything: a full redraw (see above).
    Event Render(std::uint64_t k, bool fromAnything);
    // When the last frame ends: its start and its duration (the delay for films without
    // durations of their own); never before the last frame's start.
    std::uint64_t EndUs() const;
    // The time frame k starts on the film's clock, before the order is enforced.
    std::uint64_t StartUs(std::uint64_t k) const;

private:
    film::Film& m_film;
    std::uint64_t m_frames;
    bool m_bOwnDurations;
    std::uint64_t m_delayUs;
    bool m_bText;  // one of our text readers: plain ASCII frames skip the decoding
    // Puts picture on the drawing: the rows whose ids changed, after a scroll of those that
    // moved, where the drawing holds the rows of ids; else every row, on a cleared drawing.
    void Draw(const film::Picture& picture);
    void DrawRow(const film::Picture& picture, std::size_t r);

    Screen m_screen;
    std::vector<std::uint64_t> m_drawnIds;  // the id of each row on the drawing; empty: unknown
    StringSink m_sink;
    std::uint64_t m_previousUs = 0;
};

}  // namespace tty
