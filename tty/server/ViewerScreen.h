// ViewerScreen: one viewer's terminal as the server last drew it, and the bytes that bring it
// to the next frame: the frame centred (cut at the right and bottom, never wrapped), a status
// line on the last row, only the rows that changed rewritten.
//
// Implemented:  [x] UTF-8 where a line is valid UTF-8, else Windows-1252
//               [x] a film's control bytes (C0 but tab, DEL, C1, the five bytes Windows-1252
//                   leaves undefined) shown as spaces, so no film can send an escape sequence
//               [x] taking the screen (alternate screen, cursor hidden) and giving it back
// Not provided: [ ] wide characters: every character counts one column
//               [ ] diffing inside a row: a changed row is rewritten whole
#pragma once

#include "TelnetParser.h"

#include <string>
#include <string_view>
#include <vector>

namespace zentrope::server {

struct StatusInfo {
    std::string_view title;
    std::size_t frame = 0;  // 0-based
    std::size_t frames = 0;
    bool complete = true;
    bool paused = false;
    std::string_view speed;
    bool loop = false;
};

class ViewerScreen {
public:
    // The bytes that take a terminal: alternate screen, cursor hidden, cleared.
    static std::string_view enterSequence();
    // The bytes that give it back: cursor shown, alternate screen left.
    static std::string_view leaveSequence();

    void resize(WindowSize size);
    WindowSize size() const { return m_size; }
    // Forgets what the terminal shows, so the next draw rewrites everything.
    void invalidate() { m_rows.clear(); }

    // Appends to `out` what turns the terminal into `frame` with `status`.
    void draw(const std::vector<std::string>& frame, const StatusInfo& status, std::string& out);

    // The characters of `line` as one UTF-8 string per column, controls blanked.
    static std::vector<std::string> cellsOf(std::string_view line);

private:
    WindowSize m_size = kDefaultSize;
    std::vector<std::string> m_rows;  // what each row shows now, as UTF-8
};

}  // namespace zentrope::server
