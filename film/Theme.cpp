/*
 * Recolours every cell of a picture in place. Standard colours become the theme's defaults when it
 * gives them, and basic or indexed colours below 16 become its palette's entries.
 */
#include "Theme.h"

namespace film {

namespace {

Color Themed(const Color& color, const Color& standard, const Theme& theme) {
    switch (color.kind) {
        case Color::Kind::standard:
            // A theme default that is itself standard means the recording gave none, so the cell
            // keeps its standard colour.
            return standard.kind == Color::Kind::standard ? color : standard;
        case Color::Kind::basic:
        case Color::Kind::indexed:
            if (theme.palette && color.r < 16) return (*theme.palette)[color.r];
            return color;
        case Color::Kind::rgb:
            return color;
    }
    return color;
}

}  // namespace

void ApplyTheme(Picture& picture, const Theme& theme) {
    for (auto& row : picture.rows) {
        for (Cell& cell : row) {
            cell.style.foreground = Themed(cell.style.foreground, theme.foreground, theme);
            cell.style.background = Themed(cell.style.background, theme.background, theme);
        }
    }
}

}  // namespace film
