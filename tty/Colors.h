// Colors: how a cell's style reaches a terminal of a given depth, and the SGR that sets it.
//
// truecolor keeps every colour; 256 brings 24-bit colours to the nearest of the 6x6x6 cube and
// the grey ramp; 16 brings every colour to the nearest of xterm's default 16 (by distance in
// RGB); none drops the colours and keeps the attributes. The 16 colours are always written as
// 30-37/90-97 (40-47/100-107), whatever the film called them, so each terminal's own palette
// shows them.
#pragma once

#include "Picture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tty {

enum class ColorDepth { none, basic16, indexed256, truecolor };
std::optional<ColorDepth> ParseColorDepth(std::string_view name);
// The depth a terminal takes, from $COLORTERM and $TERM (null when unset).
ColorDepth DepthFromEnvironment(const char* colorTerm, const char* term);

// xterm's default colour of a 256-colour index.
struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb XtermColor(int index);
int NearestOf16(Rgb color);
int NearestOf256(Rgb color);  // in the cube or the grey ramp, never 0-15

// The style as a terminal of that depth shows it: colours brought within the depth, the 16
// colours as basic ones.
film::Style StyleForDepth(const film::Style& style, ColorDepth depth);
// Appends the SGR that takes a terminal from any pen to style (already within its depth):
// "\x1b[0m" for the default, else a reset followed by every attribute and colour, in two
// sequences when one would pass 16 parameters.
void AppendSgr(std::string& out, const film::Style& style);

}  // namespace tty
