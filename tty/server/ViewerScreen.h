// ViewerScreen: one viewer's terminal as the server last left it: one grid of what it shows and
// its pen, at the viewer's size and colour depth. It is flushed against the shared drawing of
// what the viewer should see, so only the cells that changed for this viewer are written,
// escaped for telnet straight into the viewer's output queue.
#pragma once

#include "TelnetParser.h"

#include "Screen.h"

#include <string>

namespace tty::server {

class ViewerScreen {
public:
    // The grapheme clusters a viewer's screen remembers, in bytes; past it, cells are redrawn.
    static constexpr std::size_t kClusterBudget = 32 * 1024;

    explicit ViewerScreen(tty::ColorDepth depth = tty::ColorDepth::indexed256);

    static std::string_view EnterSequence() { return tty::Screen::EnterSequence(); }
    static std::string_view LeaveSequence() { return tty::Screen::LeaveSequence(); }

    void Resize(WindowSize size);
    WindowSize Size() const { return {m_terminal.Cols(), m_terminal.Rows()}; }
    tty::ColorDepth Depth() const { return m_terminal.Depth(); }
    // Another depth: the next draw rewrites everything in it.
    void SetDepth(tty::ColorDepth depth) { m_terminal.SetDepth(depth); }
    // Forgets what the terminal shows, so the next draw rewrites everything.
    void Invalidate() { m_terminal.Invalidate(); }

    // Appends to `queue` what turns the terminal into `drawing` (a grid of the same size).
    void Draw(const tty::CellGrid& drawing, std::string& queue);
    // Bytes this viewer's screen holds (its grid and tables), for the memory bounds.
    std::size_t Bytes() const;

private:
    tty::TerminalState m_terminal;
};

}  // namespace tty::server
