// The screen's output read back by a real terminal emulator (libvterm): pictures with every
// style, in every depth, and grapheme clusters, rendered to bytes and fed to it, give back the
// same cells and styles. libvterm keeps no faint or invisible attribute: those two are checked
// by the SGR written. Also the pen: SGR only where the style changes, across moves and flushes.
#include "Screen.h"
#include "TextPicture.h"
#include "View.h"

#include "VtermEmulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace {

using film::Color;
using tty::ColorDepth;

using readback::Emulator;

// Text for a failed colour check: an indexed colour shows its index, anything else its RGB
// components, marked when the default flag is set.
std::string Describe(const VTermColor& c) {
    if (VTERM_COLOR_IS_INDEXED(&c)) return "index " + std::to_string(c.indexed.idx);
    return "rgb " + std::to_string(c.rgb.red) + "," + std::to_string(c.rgb.green) + "," +
           std::to_string(c.rgb.blue) + ((c.type & VTERM_COLOR_DEFAULT_MASK) ? " (default)" : "");
}

// The attributes' SGR parameters written just before the cell at (col,row) was drawn (a
// colour's parameters are skipped).
std::set<std::string> SgrBefore(const std::string& bytes, int col, int row) {
    // Finds the first cursor move to the cell (1-based row;col) and reads an SGR sequence only if
    // it follows that move directly; if the cell is reached without a move, or nothing styled
    // follows, the set is empty.
    const std::string cup = "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
    const std::size_t at = bytes.find(cup);
    std::set<std::string> params;
    if (at == std::string::npos) return params;
    static const std::regex sgr("^\x1b\\[([0-9;]*)m");
    std::smatch m;
    const std::string rest = bytes.substr(at + cup.size());
    if (!std::regex_search(rest, m, sgr)) return params;
    const std::string list = m[1];
    std::vector<std::string> all;
    // Looping while from <= size keeps an empty last field, so "0;" yields "0" and "", and an
    // empty list yields one empty field.
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t end = std::min(list.find(';', from), list.size());
        all.push_back(list.substr(from, end - from));
        from = end + 1;
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        // An extended colour is followed by either 5;n or 2;r;g;b, so for 38;2;250;5;5 four fields
        // are skipped and no component is taken for an attribute.
        if ((all[i] == "38" || all[i] == "48") && i + 1 < all.size()) {
            i += all[i + 1] == "5" ? 2u : 4u;
            continue;
        }
        params.insert(all[i]);
    }
    return params;
}

struct Colors {
    Color fg, bg;
};

struct StyleRow {
    const char* name;
    film::Style style;
    Colors in16, in256;  // in truecolor the film's own, the 16 as basic
};

// Each row gives the style drawn and the colours expected after reduction to 16 and to 256
// colours; rows with attributes only expect default colours in every depth.
const StyleRow kStyles[] = {
    {"bold", {{}, {}, film::kBold}, {}, {}},
    {"faint", {{}, {}, film::kFaint}, {}, {}},
    {"italic", {{}, {}, film::kItalic}, {}, {}},
    {"underline", {{}, {}, film::kUnderline}, {}, {}},
    {"blink", {{}, {}, film::kBlink}, {}, {}},
    {"reverse", {{}, {}, film::kReverse}, {}, {}},
    {"invisible", {{}, {}, film::kInvisible}, {}, {}},
    {"strikethrough", {{}, {}, film::kStrikethrough}, {}, {}},
    {"a basic foreground", {Color::Basic(1), {}, 0}, {Color::Basic(1), {}}, {Color::Basic(1), {}}},
    {"bright on basic",
     {Color::Basic(13), Color::Basic(6), 0},
     {Color::Basic(13), Color::Basic(6)},
     {Color::Basic(13), Color::Basic(6)}},
    {"indexed",
     {Color::Indexed(208), Color::Indexed(19), 0},
     {Color::Basic(3), Color::Basic(4)},
     {Color::Indexed(208), Color::Indexed(19)}},
    {"indexed within the 16",
     {Color::Indexed(9), Color::Indexed(0), 0},
     {Color::Basic(9), Color::Basic(0)},
     {Color::Basic(9), Color::Basic(0)}},
    {"24-bit",
     {Color::Rgb(250, 5, 5), Color::Rgb(0, 0, 200), 0},
     {Color::Basic(9), Color::Basic(4)},
     {Color::Indexed(196), Color::Indexed(20)}},
    {"everything at once",
     {Color::Rgb(10, 200, 30), Color::Indexed(236), 0xFF},
     {Color::Basic(2), Color::Basic(0)},
     {Color::Indexed(40), Color::Indexed(236)}},
};

TEST(ColorOutput, EveryStyleInEveryDepthReadsBackFromATerminal) {
    // One row per style plus one spare row, so row r shows kStyles[r].
    const int rows = static_cast<int>(std::size(kStyles)) + 1;
    for (const ColorDepth depth :
         {ColorDepth::none, ColorDepth::basic16, ColorDepth::indexed256, ColorDepth::truecolor}) {
        SCOPED_TRACE(testing::Message() << "depth " << int(depth));
        tty::Screen screen(12, rows, tty::Charset::utf8, depth);
        for (int r = 0; r + 1 < rows; ++r) {
            const film::Style& style = kStyles[r].style;
            screen.Put(2, r, U'a', style);
            screen.Put(3, r, U'b', style);
            // The default-style 'c' after the run checks that the pen is reset once the styled
            // cells end.
            screen.Put(4, r, U'c');  // the default again
        }
        tty::StringSink sink;
        screen.Flush(sink);
        Emulator terminal(12, rows);
        terminal.Feed(sink.text);
        for (int r = 0; r + 1 < rows; ++r) {
            const StyleRow& row = kStyles[r];
            SCOPED_TRACE(row.name);
            const film::Style& style = row.style;
            Color fg = style.foreground, bg = style.background;
            // No depth drops colour entirely; the other depths take the table's expected colours.
            if (depth == ColorDepth::none) fg = bg = {};
            if (depth == ColorDepth::basic16) fg = row.in16.fg, bg = row.in16.bg;
            if (depth == ColorDepth::indexed256) fg = row.in256.fg, bg = row.in256.bg;
            if (depth == ColorDepth::truecolor) {
                if (fg.kind == Color::Kind::indexed && fg.r < 16) fg = Color::Basic(fg.r);
                // Truecolor keeps the film's colours, except that an indexed colour below 16 comes
                // back as the basic colour of the same number, e.g. Indexed(9) as Basic(9).
                if (bg.kind == Color::Kind::indexed && bg.r < 16) bg = Color::Basic(bg.r);
            }
            for (int col = 2; col <= 3; ++col) {
                const VTermScreenCell cell = terminal.At(col, r);
                EXPECT_EQ(cell.chars[0], col == 2 ? U'a' : U'b');
                EXPECT_EQ(cell.attrs.bold, (style.attributes & film::kBold) ? 1u : 0u);
                EXPECT_EQ(cell.attrs.italic, (style.attributes & film::kItalic) ? 1u : 0u);
                EXPECT_EQ(cell.attrs.underline, (style.attributes & film::kUnderline) ? 1u : 0u);
                EXPECT_EQ(cell.attrs.blink, (style.attributes & film::kBlink) ? 1u : 0u);
                EXPECT_EQ(cell.attrs.reverse, (style.attributes & film::kReverse) ? 1u : 0u);
                EXPECT_EQ(cell.attrs.strike, (style.attributes & film::kStrikethrough) ? 1u : 0u);
                EXPECT_TRUE(readback::SameColor(cell.fg, fg, true)) << "foreground " << Describe(cell.fg);
                EXPECT_TRUE(readback::SameColor(cell.bg, bg, false)) << "background " << Describe(cell.bg);
            }
            // libvterm keeps no faint or invisible flag, so these two are read from the SGR
            // parameters 2 and 8 written before column 2.
            const std::set<std::string> sgr = SgrBefore(sink.text, 2, r);
            EXPECT_EQ(sgr.count("2"), (style.attributes & film::kFaint) ? 1u : 0u) << "faint";
            EXPECT_EQ(sgr.count("8"), (style.attributes & film::kInvisible) ? 1u : 0u) << "invisible";
            const VTermScreenCell after = terminal.At(4, r);
            EXPECT_EQ(after.chars[0], U'c');
            EXPECT_FALSE(after.attrs.bold || after.attrs.underline || after.attrs.reverse ||
                         after.attrs.strike);
            EXPECT_TRUE(readback::SameColor(after.fg, {}, true) && readback::SameColor(after.bg, {}, false))
                << "the pen reset";
        }
    }
}

TEST(ColorOutput, GraphemeClustersReachTheTerminalWhole) {
    // "cafe" + U+0301 is "café"; Hangul jamo make one syllable; a ZWJ family one wide cell.
    const film::Picture picture =
        film::PictureOfLines({"cafe\xCC\x81!", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8x",
                              "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7y"},
                             film::Encoding::automatic);
    tty::Screen screen(10, 3);
    for (int r = 0; r < 3; ++r) {
        int col = 0;
        for (const film::Cell& cell : picture.rows[static_cast<std::size_t>(r)])
            col = screen.PutCell(col, r, cell);
    }
    EXPECT_EQ(screen.RowText(0), "cafe\xCC\x81!     ");
    tty::StringSink sink;
    screen.Flush(sink);
    // The move to column 5 before '!' puts it at column 4 whatever width the terminal gives to the
    // combined characters.
    EXPECT_NE(sink.text.find("\x1b[1;1Hcafe\xCC\x81\x1b[1;5H!"), std::string::npos)
        << "the cluster in one piece, the next cell placed";
    Emulator terminal(10, 3);
    terminal.Feed(sink.text);
    EXPECT_EQ(terminal.Chars(3, 0), U"e\u0301");
    EXPECT_EQ(terminal.Chars(4, 0), U"!");
    EXPECT_EQ(terminal.Chars(0, 1), U"\u1100\u1161\u11A8");
    EXPECT_EQ(terminal.Chars(2, 1), U"x");
    // Only the first code point of the family is checked, since how much of the joined sequence
    // one cell keeps is up to the emulator.
    EXPECT_EQ(terminal.Chars(0, 2).substr(0, 1), U"\U0001F468");
    EXPECT_EQ(terminal.Chars(2, 2), U"y") << "placed after the wide cluster whatever its width there";
}

TEST(ColorOutput, AWideClusterAtTheRightEdgeIsASpaceAndAsciiHasItsStandIn) {
    std::vector<film::Cell> cells;
    film::AppendClusters(cells, U"\u4E2D\U0001F468\u200D\U0001F469", {Color::Basic(2), {}, 0});
    tty::CellGrid grid(3, 1);
    int col = 0;
    for (const film::Cell& cell : cells) col = grid.PutCell(col, 0, cell);
    // The wide character fills columns 0 and 1; the wide family cannot fit in the single column
    // left, so column 2 becomes a space.
    EXPECT_EQ(grid.RowText(0), "\xE4\xB8\xAD ");
    EXPECT_EQ(grid.StyleAt(2, 0).foreground, Color::Basic(2)) << "the space keeps the cell's style";

    std::vector<film::Cell> marked;
    film::AppendClusters(marked, U"e\u0301\u2500\u4E2D");
    tty::CellGrid ascii(6, 1, tty::Charset::ascii);
    col = 0;
    for (const film::Cell& cell : marked) col = ascii.PutCell(col, 0, cell);
    // Each cluster becomes one ASCII character: the accented e keeps only its base letter, and the
    // next two clusters become '-' and '?'.
    EXPECT_EQ(ascii.RowText(0), "e-?   ");
}

TEST(ColorOutput, ACellsControlsAndBrokenBytesNeverReachTheTerminal) {
    // Cells however made: what follows a control or a broken sequence in a cluster is dropped,
    // a cluster that starts with one is a space, an ASCII character takes one column.
    const film::Cell cells[] = {{"e\x1b[2J", 1, {}},
                                {"\x9b", 1, {}},
                                {"\xC2\x9B"
                                 "1m",
                                 1,
                                 {}},
                                {"a", 2, {}},
                                {"o\xCC\x81\xFF!", 1, {}}};
    tty::Screen screen(8, 1);
    tty::StringSink first;
    // The first flush paints the blank screen, so the second flush writes only the cells drawn
    // since.
    screen.Flush(first);
    int col = 0;
    for (const film::Cell& cell : cells) col = screen.PutCell(col, 0, cell);
    // e (its escape dropped), a space for each of the two cells that start with a control, 'a'
    // narrowed to one column, and the accented o cut before the bad byte: five columns.
    EXPECT_EQ(col, 5);
    EXPECT_EQ(screen.RowText(0), "e  ao\xCC\x81   ");
    tty::StringSink sink;
    screen.Flush(sink);
    EXPECT_EQ(sink.text, "\x1b[1;1He\x1b[2Cao\xCC\x81");  // on along the row past the blanks
}

TEST(ColorOutput, ThePenIsTrackedAcrossMovesAndFlushes) {
    const film::Style red{Color::Basic(1), {}, 0};
    const film::Style blue{Color::Basic(4), {}, film::kBold};
    struct Cell {
        int col, row;
        char32_t ch;
        film::Style style;
    };
    const std::vector<Cell> run = {
        {0, 0, U'r', red}, {1, 0, U'r', red}, {2, 0, U'r', red}, {3, 0, U'r', red}};
    const auto with = [&](std::vector<Cell> more) {
        more.insert(more.begin(), run.begin(), run.end());
        return more;
    };
    struct Step {
        const char* name;
        std::vector<Cell> drawing;  // the whole screen drawn, flushed after the previous step
        const char* bytes;
    };
    // Each step redraws the whole screen after Clear; the expected bytes are only what differs
    // from the previous step's flush, and the first full repaint begins with a reset, home and
    // erase.
    const Step steps[] = {
        {"a run in one style: one SGR", run, "\x1b[0m\x1b[H\x1b[2J\x1b[1;1H\x1b[0;31mrrrr"},
        {"the same style after a move and a flush: none", with({{6, 1, U'x', red}, {2, 2, U'y', red}}),
         "\x1b[2;7Hx\x1b[3;3Hy"},
        {"another style, then back to the default",
         with({{6, 1, U'x', blue}, {7, 1, U'z', {}}, {2, 2, U'y', red}}), "\x1b[2;7H\x1b[0;1;34mx\x1b[0mz"},
        {"nothing changed: nothing written", with({{6, 1, U'x', blue}, {7, 1, U'z', {}}, {2, 2, U'y', red}}),
         ""},
        {"a style change alone is drawn", with({{6, 1, U'x', blue}, {7, 1, U'z', {}}, {2, 2, U'y', blue}}),
         "\x1b[3;3H\x1b[0;1;34my"},
    };
    tty::Screen screen(10, 3, tty::Charset::utf8, ColorDepth::indexed256);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Clearing and redrawing the same cells writes nothing for them, because the flush
        // compares against what the terminal already shows.
        screen.Clear();
        for (const Cell& c : step.drawing) screen.Put(c.col, c.row, c.ch, c.style);
        tty::StringSink sink;
        screen.Flush(sink);
        EXPECT_EQ(sink.text, step.bytes);
    }
    // Forgetting the terminal forgets its pen: the repaint sets the style again.
    screen.Invalidate();
    tty::StringSink again;
    screen.Flush(again);
    // Compared at position 0, so the repaint has to begin with the reset and set red again before
    // the run.
    EXPECT_EQ(again.text.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[1;1H\x1b[0;31mrrrr", 0), 0u);
}

TEST(ColorOutput, TheDepthIsOnlyTheTerminals) {
    // One drawing, two terminals of different depths: each gets the colours it takes.
    tty::CellGrid drawing(4, 1);
    drawing.Put(0, 0, U'q', {Color::Rgb(250, 5, 5), {}, 0});
    std::string deep, shallow;
    // The same drawing is diffed against two terminal states, so the colour depth belongs to each
    // state, not to the drawing.
    tty::TerminalState truecolor(4, 1, ColorDepth::truecolor), basic(4, 1, ColorDepth::basic16);
    truecolor.AppendChanges(drawing, deep);
    basic.AppendChanges(drawing, shallow);
    EXPECT_NE(deep.find("\x1b[0;38;2;250;5;5mq"), std::string::npos) << deep;
    // In 16 colours the RGB red becomes bright red (91), the Basic(9) that the 24-bit row of
    // kStyles expects.
    EXPECT_NE(shallow.find("\x1b[0;91mq"), std::string::npos) << shallow;
}

}  // namespace
