// Theme: the colours a recording asks for (asciicast's theme): its default foreground and
// background and its 16 colours. They are given to a terminal that takes 24-bit colour; any
// other keeps its own, which is what its user chose.
#pragma once

#include "Picture.h"

#include <array>
#include <optional>

namespace film {

struct Theme {
    Color foreground;                              // Color::Rgb, or standard when not given
    Color background;                              // likewise
    std::optional<std::array<Color, 16>> palette;  // the 16 colours (8 given are repeated)
};

// Gives picture the theme's colours: the default foreground and background where the theme has
// them, and each of the 16 colours (as a basic colour or as the first 16 of the 256) its
// palette's.
void ApplyTheme(Picture& picture, const Theme& theme);

}  // namespace film
