// ConsoleRules: the DOS console's ways that ANSI art was drawn for, which a terminal emulator
// does otherwise, applied around our Emulator:
// - a character written into the last column moves the cursor to the next line at once (a
//   terminal defers that wrap to the next character, so a CR LF after a full line would not
//   leave the blank line the console leaves);
// - ESC [ s and ESC [ u save and restore the cursor's position, and not the pen;
// - bold with colours 30 to 37, or the default colour, gives the bright colours;
// - grey on black, whatever the terminal's theme;
// - iCE colours: blink gives a bright background instead, when the art asks for it;
// - a canvas that grows as the art is drawn: an LF or a wrap on the bottom row adds a row,
//   up to maxRows, instead of scrolling (0 keeps the emulator's height: an ANSImation).
// The rules keep no state of their own: what they look at (the cursor, the height, the position
// saved) is the emulator's, so a keyframe holds it.
#pragma once

#include "Emulator.h"
#include "Picture.h"

#include <string_view>

namespace film {

struct ConsoleRules {
    bool iceColors = false;
    int maxRows = 0;

    void Prepare(Emulator& emulator) const;
    // Writes text (UTF-8, a CSI never split between two writes, as AnsiText holds one back).
    void Write(Emulator& emulator, std::string_view text) const;
    void Paint(Picture& picture) const;

private:
    // Before a line feed on the bottom row: a row more, when the canvas may grow.
    void Grow(Emulator& emulator) const;
    void WriteText(Emulator& emulator, std::string_view text) const;
};

}  // namespace film
