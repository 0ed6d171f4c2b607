// View: draws one state of the player onto a Screen: the frame centred in the rows above the
// status line (cut at the right and bottom, never wrapped), the status line, the help overlay,
// or a notice when the terminal is too small.
#pragma once

#include "Picture.h"
#include "Screen.h"

#include <cstdint>
#include <optional>
#include <string>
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

class View {
public:
    static constexpr int kMinCols = 20;
    static constexpr int kMinRows = 5;

    // The frame as a picture. Its box (the widest and tallest frame seen so far) keeps the
    // frame from wandering when one frame is narrower than the others.
    void SetFrame(film::Picture picture);
    // Without the status line (showStatus false), the frame has every row.
    void Draw(CellGrid& canvas, const StatusInfo& status, bool help, bool showStatus = true) const;
    void Draw(Screen& screen, const StatusInfo& status, bool help, bool showStatus = true) const {
        Draw(screen.Canvas(), status, help, showStatus);
    }
    // The rows of the frames seen so far.
    int BoxRows() const { return m_boxRows; }

    // The status line's text for a width, as drawn (UTF-8). Symbols are ASCII in ascii.
    static std::string StatusText(const StatusInfo& status, int cols, Charset charset);
    // "1:02.3" from microseconds.
    static std::string FormatTime(std::uint64_t us);

private:
    void DrawHelp(CellGrid& canvas) const;

    film::Picture m_picture;
    int m_boxCols = 0;
    int m_boxRows = 0;
};

}  // namespace tty
