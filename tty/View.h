// View: draws one state of the player onto a Screen: the frame centred in the rows above the
// status line (cut at the right and bottom, never wrapped), the status line, the help overlay,
// or a notice when the terminal is too small.
#pragma once

#include "Picture.h"
#include "Screen.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tty {

struct StatusInfo {
    std::string title;        // UTF-8 (the film's bytes decoded for the screen)
    std::string format;       // "zentrope", "count"...
    std::uint64_t frame = 0;  // 0-based
    std::uint64_t framesKnown = 0;
    bool allKnown = true;
    std::uint64_t elapsedUs = 0;
    std::optional<std::uint64_t> totalUs;
    std::string speed;  // "x1"
    bool loop = false;
    bool paused = false;
    std::string message;  // a problem or the progress of a jump; replaces the title
    std::string chapter;  // "chapter 2 of 5: label" in a recording with markers
};

// What View::DrawAgain put on a canvas it draws again: the layout, and the id of the frame row
// (film::Picture::rowIds) on each of the frame's screen rows, 0 where it is not known.
struct DrawnRows {
    int cols = -1, rows = -1, left = 0, top = 0, frameRows = 0;
    bool showStatus = true;
    std::vector<std::uint64_t> ids;
};

class View {
public:
    View() = default;
    View(const View&) = delete;  // it may point into itself (m_shown)
    View& operator=(const View&) = delete;
    static constexpr int kMinCols = 20;
    static constexpr int kMinRows = 5;

    // The frame as a picture. Its box (the widest and tallest frame seen so far) keeps the
    // frame from wandering when one frame is narrower than the others.
    void SetFrame(film::Picture picture);
    // Shows picture, which the caller keeps, until the next SetFrame or LendFrame: no copy.
    // Rows whose ids are in counted were in the box already, and are not measured again.
    void LendFrame(const film::Picture& picture, const std::vector<std::uint64_t>& counted = {});
    // Without the status line (showStatus false), the frame has every row.
    void Draw(CellGrid& canvas, const StatusInfo& status, bool help, bool showStatus = true) const;
    void Draw(Screen& screen, const StatusInfo& status, bool help, bool showStatus = true) const {
        Draw(screen.Canvas(), status, help, showStatus);
    }
    // Draw on a canvas that holds what drawn says it does: where the frame's rows carry ids and
    // the layout is the same, only the rows whose ids changed are drawn again (after a scroll of
    // the rows that moved), and the status line; else the whole, as Draw. Draws no help.
    void DrawAgain(CellGrid& canvas, DrawnRows& drawn, const StatusInfo& status,
                   bool showStatus = true) const;
    // The rows of the frames seen so far.
    int BoxRows() const { return m_boxRows; }

    // A picture taller than the rows it gets (ANSI art on its tall canvas): with scrolling on,
    // the view follows the drawing (its last row that is not blank stays in sight) until
    // Scroll moves it by rows, and again after Follow. Off, such a picture shows its top rows.
    void SetScrolling(bool on) { m_scrolling = on; }
    void Scroll(int rows);
    void Follow() { m_scrollTop.reset(); }

    // The status line's text for a width, as drawn (UTF-8). Symbols are ASCII in ascii. A title
    // is cut to leave room for the rest; a message is not: the bar, the format, the speed, the
    // frame and the time give way to it, in that order, before it is.
    static std::string StatusText(const StatusInfo& status, int cols, Charset charset);
    // "1:02.3" from microseconds.
    static std::string FormatTime(std::uint64_t us);

private:
    void DrawHelp(CellGrid& canvas) const;
    // The picture's first row shown in frameRows rows.
    int TopRow(int frameRows) const;

    film::Picture m_picture;
    const film::Picture* m_shown = &m_picture;  // m_picture, or a picture lent
    int m_boxCols = 0;
    int m_boxRows = 0;
    bool m_scrolling = false;
    std::optional<int> m_scrollTop;  // nullopt: following the drawing
    mutable int m_lastTop = 0;       // the top row last drawn, where a scroll starts from
    mutable int m_lastMaxTop = 0;    // and the last top row it could have had
};

}  // namespace tty
