// ScreenReadback: what a real terminal emulator shows after our screen's bytes, compared with
// the drawing they were written for, cell by cell and style by style.
#pragma once

#include "Screen.h"
#include "VtermEmulator.h"

#include <gtest/gtest.h>

#include <string>

namespace readback {

// Every cell the emulator shows against the drawing. Returns how many differ (each reported).
inline int CompareWithTerminal(const tty::Screen& screen, const Emulator& terminal) {
    const tty::CellGrid& drawing = screen.Canvas();
    int wrong = 0;
    std::string scratch;
    for (int row = 0; row < drawing.Rows(); ++row) {
        for (int col = 0; col < drawing.Cols(); ++col) {
            const tty::CellGrid::Cell& cell = drawing.At(col, row);
            if (cell.Width() == 0) continue;  // the right half of a wide character
            const std::u32string want = film::DecodeUtf8(drawing.TextOf(cell, scratch), U'?');
            const std::u32string got = terminal.Chars(col, row);
            const bool sameText = got == want || (got.empty() && want == U" ");  // empty: erased
            const VTermScreenCell shown = terminal.At(col, row);
            const film::Style style = tty::StyleForDepth(drawing.StyleOf(cell), screen.Depth());
            const bool same = sameText && shown.width == cell.Width() &&
                              SameColor(shown.fg, style.foreground, true) &&
                              SameColor(shown.bg, style.background, false) &&
                              (shown.attrs.bold != 0) == ((style.attributes & film::kBold) != 0) &&
                              (shown.attrs.italic != 0) == ((style.attributes & film::kItalic) != 0) &&
                              (shown.attrs.underline != 0) == ((style.attributes & film::kUnderline) != 0) &&
                              (shown.attrs.blink != 0) == ((style.attributes & film::kBlink) != 0) &&
                              (shown.attrs.reverse != 0) == ((style.attributes & film::kReverse) != 0) &&
                              (shown.attrs.strike != 0) == ((style.attributes & film::kStrikethrough) != 0);
            if (!same && ++wrong <= 5) {
                ADD_FAILURE() << "cell " << col << "," << row << " differs: text "
                              << (sameText ? "same" : "not") << ", width " << int(shown.width) << " for "
                              << cell.Width() << ", colours " << SameColor(shown.fg, style.foreground, true)
                              << SameColor(shown.bg, style.background, false) << ", attributes bold "
                              << shown.attrs.bold << " reverse " << shown.attrs.reverse;
            }
        }
    }
    return wrong;
}

}  // namespace readback
