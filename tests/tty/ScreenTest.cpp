// The cell-diff renderer: only changed cells are written, every cell placed explicitly after a
// non-ASCII one, controls never written, wide characters, ASCII stand-ins.
#include "Screen.h"
#include "TextPicture.h"

#include "VtermEmulator.h"

#include <gtest/gtest.h>

namespace {

using tty::Screen;
using tty::StringSink;

// The bytes a flush writes, after a first full flush.
std::string SecondFlush(Screen& screen, const std::function<void(Screen&)>& draw) {
    StringSink first;
    screen.Flush(first);
    draw(screen);
    StringSink second;
    screen.Flush(second);
    return second.text;
}

TEST(Screen, WritesOnlyTheCellsThatChanged) {
    Screen screen(10, 3);
    screen.PutUtf8(0, 0, "abcdef");
    StringSink full;
    screen.Flush(full);
    EXPECT_EQ(full.text, "\x1b[0m\x1b[H\x1b[2J\x1b[1;1Habcdef");

    const std::string diff = SecondFlush(screen, [](Screen& s) {
        s.PutUtf8(0, 0, "abXdeY");
        s.PutUtf8(4, 2, "z");
    });
    // Along a row the cursor moves forward; to another row it is placed.
    EXPECT_EQ(diff, "\x1b[1;3HX\x1b[2CY\x1b[3;5Hz");
    StringSink nothing;
    EXPECT_EQ(screen.Flush(nothing), 0u);
    EXPECT_TRUE(nothing.text.empty());
}

TEST(Screen, EachCellAfterANonAsciiOneIsPlacedExplicitly) {
    Screen screen(10, 1);
    const std::string out = SecondFlush(screen, [](Screen& s) { s.PutText(0, 0, U"\u00E9a\u4E2Db"); });
    EXPECT_EQ(out, "\x1b[1;1H\xC3\xA9\x1b[1;2Ha\xE4\xB8\xAD\x1b[1;5Hb");
    EXPECT_EQ(screen.RowText(0),
              "\xC3\xA9"
              "a\xE4\xB8\xAD"
              "b     ");
}

TEST(Screen, ControlsOfEveryKindShowAsSpaces) {
    // Every control a film may hold, through every decoding: none reaches the sink.
    std::string bytes;
    for (int b = 1; b < 0x20; ++b) bytes += static_cast<char>(b);
    bytes += "\x7F\x81\x8D\x8F\x90\x9D\xC2\x9B";
    for (const film::Encoding e : {film::Encoding::automatic, film::Encoding::utf8, film::Encoding::cp1252}) {
        Screen screen(80, 1);
        StringSink sink;
        screen.Flush(sink);
        sink.text.clear();
        screen.PutText(0, 0, film::DecodeLine(bytes, e));
        screen.Flush(sink);
        std::string cells = sink.text;
        // Our own escape sequences are CUPs; drop them and no byte below 0x20 may remain.
        for (std::size_t at; (at = cells.find("\x1b[")) != std::string::npos;) {
            cells.erase(at, cells.find('H', at) - at + 1);
        }
        for (const char c : cells) {
            const auto u = static_cast<unsigned char>(c);
            EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "byte " << int(u) << " in encoding " << int(e);
        }
        EXPECT_EQ(sink.text.find("\xC2\x9B"), std::string::npos);  // C1 CSI in UTF-8
        EXPECT_EQ(sink.text.find("\xC2\x81"), std::string::npos);
    }
}

TEST(Screen, Cp437ShowsItsGlyphsForLowBytes) {
    const std::u32string text = film::DecodeLine("\x01\x03\x1A\x7F\xB0\xDB", film::Encoding::cp437);
    EXPECT_EQ(text, U"\u263A\u2665\u2192\u2302\u2591\u2588");
    EXPECT_EQ(film::DecodeLine("a\tb", film::Encoding::automatic), U"a       b");
    EXPECT_EQ(film::DecodeLine("\xE9t\xE9", film::Encoding::automatic), U"\u00E9t\u00E9");
    EXPECT_EQ(film::DecodeLine("\xC3\xA9", film::Encoding::automatic), U"\u00E9");
    EXPECT_EQ(film::DecodeLine("\xC3\xA9", film::Encoding::cp1252), U"\u00C3\u00A9");
    EXPECT_EQ(film::DecodeLine("a\xFF", film::Encoding::utf8), U"a\uFFFD");
}

TEST(Screen, WideCharactersAtTheEdgeAndOverwritten) {
    Screen screen(4, 1);
    screen.PutText(0, 0, U"ab\u4E2D");
    EXPECT_EQ(screen.RowText(0), "ab\xE4\xB8\xAD");
    screen.Put(3, 0, U'x');  // over the right half: the left half goes too
    EXPECT_EQ(screen.RowText(0), "ab x");
    screen.PutText(3, 0, U"\u4E2D");  // one cell left: a space
    EXPECT_EQ(screen.RowText(0), "ab  ");
    screen.PutText(0, 0, U"e\u0301");  // a combining mark is dropped, never stacked
    EXPECT_EQ(screen.RowText(0), "eb  ");
}

// A row put at once (the view's way) gives the cells PutCell gives one by one, over what the
// grid held before: wide characters whose halves are overwritten, clusters, cells cut at the edge.
TEST(Screen, PutCellsGivesWhatPutCellGivesCellByCell) {
    const auto cell = [](std::string text, int width, film::Style style = {}) {
        return film::Cell{std::move(text), width, style};
    };
    const film::Style red{film::Color::Basic(1), {}, film::kBold};
    const std::vector<film::Cell> row = {cell("a", 1),      cell("b", 1, red),    cell("\xE4\xB8\xAD", 2),
                                         cell("c", 1, red), cell("e\xCC\x81", 1), cell("d", 0),
                                         cell("\x01", 1),   cell("e", 2),         cell("f", 1),
                                         cell("g", 1)};
    struct Before {
        const char* name;
        int col;
        std::u32string text;
    };
    const Before befores[] = {
        {"blank", 0, U""},
        {"wide characters under both halves", 0, U"\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D"},
        {"wide characters a column over", 1, U"\u4E2D\u4E2D\u4E2D\u4E2D"},
        {"text", 0, U"xyzxyzxyzxyz"},
    };
    for (const Before& before : befores) {
        for (const int from : {-1, 0, 3, 8}) {
            SCOPED_TRACE(testing::Message() << before.name << ", from column " << from);
            tty::CellGrid once(10, 1), each(10, 1);
            once.PutText(before.col, 0, before.text);
            each.PutText(before.col, 0, before.text);
            int col = from;
            for (const film::Cell& c : row) col = each.PutCell(col, 0, c);
            EXPECT_EQ(once.PutCells(from, 0, row), col) << "the next column";
            EXPECT_EQ(once.RowText(0), each.RowText(0));
            for (int c = 0; c < 10; ++c) {
                EXPECT_EQ(once.At(c, 0).Width(), each.At(c, 0).Width()) << c;
                EXPECT_EQ(once.StyleAt(c, 0), each.StyleAt(c, 0)) << c;
            }
        }
    }
}

// When rows moved, the terminal scrolls them: the region is the rows that moved and the rows
// they leave, never the rows kept at the bottom, and only when enough rows are saved.
TEST(Screen, RowsThatMovedAreScrolledInTheirRegion) {
    struct Case {
        const char* name;
        std::string_view before, after;  // six rows of three cells, one after the other
        int keep;                        // rows kept at the bottom
        const char* region;              // the scroll's bytes up to its reset, or "" for none
    };
    const Case cases[] = {
        {"up by one", "aaabbbcccdddeeest1", "bbbcccdddeeefffst2", 1, "\x1b[1;5r\x1b[5;1H\n\x1b[r"},
        {"down by two", "aaabbbcccdddeeest1", "yyyzzzaaabbbcccst2", 1, "\x1b[1;5r\x1b[1;1H\x1bM\x1bM\x1b[r"},
        {"under a header that stays", "hdraaabbbcccdddst1", "hdrbbbcccdddeeest1", 1,
         "\x1b[2;5r\x1b[5;1H\n\x1b[r"},
        {"every row, none kept", "aaabbbcccdddeeefff", "bbbcccdddeeefffggg", 0, "\x1b[1;6r\x1b[6;1H\n\x1b[r"},
        {"the kept row is never taken in", "aaabbbcccdddeeefff", "bbbcccdddeeefffggg", 1,
         "\x1b[1;5r\x1b[5;1H\n\x1b[r"},
        {"two rows saved are written instead", "aaabbbcccxxxyyyzzz", "bbbcccqqqxxxyyyzzz", 0, ""},
    };
    const auto row = [](std::string_view rows, int r) {
        return rows.substr(static_cast<std::size_t>(r) * 3, 3);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen(3, 6);
        screen.KeepBottomRows(c.keep);
        readback::Emulator terminal(3, 6);
        StringSink first, second;
        for (int r = 0; r < 6; ++r) screen.PutUtf8(0, r, row(c.before, r));
        screen.Flush(first);
        screen.Clear();
        for (int r = 0; r < 6; ++r) screen.PutUtf8(0, r, row(c.after, r));
        screen.Flush(second);
        const std::size_t end = second.text.find("\x1b[r");
        EXPECT_EQ(end == std::string::npos ? "" : second.text.substr(0, end + 3), c.region);
        terminal.Feed(first.text);
        terminal.Feed(second.text);
        for (int r = 0; r < 6; ++r) {
            std::u32string shown;
            for (int col = 0; col < 3; ++col) shown += terminal.Chars(col, r);
            EXPECT_EQ(shown, film::DecodeUtf8(row(c.after, r), U'?')) << "row " << r;
        }
    }
}

TEST(Screen, AsciiStandInsInALocaleThatIsNotUtf8) {
    Screen screen(12, 1, tty::Charset::ascii);
    StringSink sink;
    screen.PutText(0, 0, U"\u2588\u2502\u2500\u250C\u00E9\u201C\u4E2D\u2026");
    screen.Flush(sink);
    EXPECT_EQ(screen.RowText(0), "#|-+e\"?.    ");
    for (const char c : sink.text) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(Screen, ResizeAndInvalidateRepaintEverything) {
    Screen screen(5, 2);
    screen.PutUtf8(0, 0, "hi");
    StringSink sink;
    screen.Flush(sink);
    screen.Invalidate();
    StringSink again;
    screen.Flush(again);
    EXPECT_EQ(again.text, "\x1b[0m\x1b[H\x1b[2J\x1b[1;1Hhi");
    screen.Resize(3, 1);
    EXPECT_EQ(screen.RowText(0), "   ");
    StringSink resized;
    screen.Flush(resized);
    EXPECT_EQ(resized.text, "\x1b[0m\x1b[H\x1b[2J");
}

}  // namespace
