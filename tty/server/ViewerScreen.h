// ViewerScreen: one viewer's terminal: the terminal program's screen (the frame centred, the
// status line) drawn into its cell grid, and only the cells that changed written out, as the
// local terminal gets them. Each viewer has its own size and its own last screen.
#pragma once

#include "TelnetParser.h"

#include "Screen.h"
#include "View.h"

#include <string>
#include <vector>

namespace zentrope::server {

class ViewerScreen {
public:
    ViewerScreen();

    static std::string_view enterSequence() { return tty::Screen::EnterSequence(); }
    static std::string_view leaveSequence() { return tty::Screen::LeaveSequence(); }

    void resize(WindowSize size);
    WindowSize size() const { return {m_screen.Cols(), m_screen.Rows()}; }
    // Forgets what the terminal shows, so the next draw rewrites everything.
    void invalidate() { m_screen.Invalidate(); }

    // Appends to `out` what turns the terminal into `frame` (decoded lines) with `status`.
    void draw(const std::vector<std::u32string>& frame, const tty::StatusInfo& status, std::string& out);

private:
    tty::Screen m_screen;
    tty::View m_view;
};

}  // namespace zentrope::server
