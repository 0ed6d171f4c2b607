// FrameText: turns the bytes of a frame into the lines the frame display shows.
//
// Implemented:  [x] lines split at CR LF only, so a lone CR never breaks a line
//               [x] each line decoded on its own: UTF-8 where the whole line is valid UTF-8,
//                   else Windows-1252 (0x81, 0x8D, 0x8F, 0x90, 0x9D stand for U+0081 etc.)
//               [x] NUL, a lone CR, a lone LF and the other C0 controls but TAB shown as a
//                   space, so the columns of a frame stay aligned; so are U+2028 and U+2029,
//                   which would break the line on screen
// Not provided: [ ] other code pages, right-to-left or combining-mark handling.
#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

namespace FrameText {

// True when bytes is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// One line of a frame, without its line end.
QString decodeLine(std::string_view bytes);

// A whole text with CR LF line ends, as the display receives it: "A\r\nB\r\n" gives
// "A", "B" and a last empty line, where the caret can stand after the last line end.
QStringList splitLines(std::string_view text);

}  // namespace FrameText
