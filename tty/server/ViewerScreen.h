// ViewerScreen: one viewer's terminal as the server last left it, a screen of the terminal
// program's renderer at the viewer's size. It is flushed against the shared drawing of what
// the viewer should see, so only the cells that changed for this viewer are written, escaped
// for telnet straight into the viewer's output queue.
#pragma once

#include "TelnetParser.h"

#include "Screen.h"

#include <string>

namespace tty::server {

class ViewerScreen {
public:
    ViewerScreen();

    static std::string_view enterSequence() { return tty::Screen::EnterSequence(); }
    static std::string_view leaveSequence() { return tty::Screen::LeaveSequence(); }

    void resize(WindowSize size);
    WindowSize size() const { return {m_screen.Cols(), m_screen.Rows()}; }
    // Forgets what the terminal shows, so the next draw rewrites everything.
    void invalidate() { m_screen.Invalidate(); }

    // Appends to `queue` what turns the terminal into `drawing` (a screen of the same size).
    void draw(const tty::Screen& drawing, std::string& queue);

private:
    tty::Screen m_screen;
};

}  // namespace tty::server
