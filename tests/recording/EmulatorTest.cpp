// The emulator: the two inputs that crash libvterm 0.1.4 unguarded, the CSI cut itself, and the
// conversion of libvterm's screen into pictures.
#include "Emulator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using film::Color;
using film::Emulator;

std::string Repeat(std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// Each crasher is followed by a clear screen and "ok": the emulator must come through whole and
// still draw what it is told. Unguarded, the first overflows the stack (libvterm makes an array
// on it as long as the write), the next write their parameters past a fixed array of 16, far
// enough to leave the arena's committed memory, and the last never returns.
TEST(Emulator, HoldsTheCrashers) {
    struct Case {
        const char* name;
        std::string bytes;
        bool bytewise;  // fed one byte a write, so the cut must carry its state across writes
    };
    const Case cases[] = {
        {"one 4 MB write", std::string(4u << 20, 'x'), false},
        {"a CSI of 100000 parameters by ;", "\x1b[" + Repeat("1;", 100000) + "m", false},
        {"a CSI of 100000 parameters by :", "\x1b[38" + Repeat(":1", 100000) + "m", false},
        {"a CSI of 100000 empty parameters", "\x1b[" + Repeat(";", 100000) + "H", false},
        {"a CSI of 100000 parameters, a byte a write", "\x1b[?" + Repeat("2;", 100000) + "h", true},
        {"a CSI of 100000 parameters after ESC and controls",
         std::string("\x1b\0\x01\x7f[", 5) + Repeat("1;", 100000) + "m", false},
        {"a repeat before any character (unguarded, it never returns)", "\x1b[4b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulator emulator(80, 24);
        ASSERT_TRUE(emulator.Valid());
        if (c.bytewise) {
            for (char ch : c.bytes) emulator.Write(std::string_view(&ch, 1));
        } else {
            emulator.Write(c.bytes);
        }
        emulator.Write("\x1b[0m\x1b[2J\x1b[Hok");
        const film::Picture picture = emulator.Draw(false);
        ASSERT_EQ(picture.rows.size(), 24u);
        EXPECT_EQ(picture.RowText(0).substr(0, 3), "ok ");
        EXPECT_TRUE(picture.rows[0][0].style.IsDefault());
        EXPECT_EQ(picture.RowWidth(0), 80);
    }
}

TEST(Emulator, CutsEveryCsiToSixteenParameters) {
    const std::string sixteen = "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16";
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"sixteen are kept", "\x1b[" + sixteen + "m", "\x1b[" + sixteen + "m"},
        {"the seventeenth goes", "\x1b[" + sixteen + ";17;18m", "\x1b[" + sixteen + "m"},
        {"colons count", "\x1b[38:2:" + Repeat("1:", 20) + "m", "\x1b[38:2:" + Repeat("1:", 13) + "1m"},
        {"empty ones count", "\x1b[" + Repeat(";", 20) + "H", "\x1b[" + Repeat(";", 15) + "H"},
        {"the text after the final byte is kept", "\x1b[" + Repeat("0;", 20) + "m;;1;2",
         "\x1b[" + Repeat("0;", 15) + "0m;;1;2"},
        {"an escape starts again", "\x1b[" + Repeat(";", 10) + "\x1b[" + Repeat(";", 10) + "m",
         "\x1b[" + Repeat(";", 10) + "\x1b[" + Repeat(";", 10) + "m"},
        {"text is not a CSI", Repeat("1;", 20), Repeat("1;", 20)},
        {"controls inside the escape keep it", std::string("\x1b\0\x01\x1a [", 6) + Repeat(";", 20) + "m",
         std::string("\x1b\0\x01\x1a [", 6) + Repeat(";", 15) + "m"},
        {"another final byte ends the escape", "\x1b(0" + Repeat("1;", 20), "\x1b(0" + Repeat("1;", 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulator::CutState whole;
        std::string out;
        Emulator::CutCsiParameters(c.in, whole, out);
        EXPECT_EQ(out, c.out);
        // The same, a byte at a time.
        Emulator::CutState split;
        std::string pieces;
        for (char ch : c.in) Emulator::CutCsiParameters(std::string_view(&ch, 1), split, pieces);
        EXPECT_EQ(pieces, c.out);
    }
}

TEST(Emulator, DrawsColoursAttributesAndCharacters) {
    struct Case {
        const char* name;
        std::string bytes;
        int col;
        film::Cell cell;
    };
    using film::Style;
    auto style = [](Color fg, Color bg, std::uint8_t attributes) { return Style{fg, bg, attributes}; };
    const Case cases[] = {
        {"default", "A", 0, {"A", 1, {}}},
        {"one of 16", "\x1b[31;104mA", 0, {"A", 1, style(Color::Basic(1), Color::Basic(12), 0)}},
        {"one of 256", "\x1b[38;5;200mA", 0, {"A", 1, style(Color::Indexed(200), {}, 0)}},
        {"24-bit", "\x1b[48;2;1;2;3mA", 0, {"A", 1, style({}, Color::Rgb(1, 2, 3), 0)}},
        {"attributes",
         "\x1b[1;3;4;5;7;9mA",
         0,
         {"A", 1,
          style({}, {},
                film::kBold | film::kItalic | film::kUnderline | film::kBlink | film::kReverse |
                    film::kStrikethrough)}},
        {"DEC line drawing", "\x1b(0lqk\x1b(B", 1, {"\u2500", 1, {}}},
        {"a wide character",
         "\xe4\xb8\xad"
         "B",
         1,
         {"B", 1, {}}},
        {"a combining mark", "e\xcc\x81", 0, {"e\xcc\x81", 1, {}}},
        {"a double-width line spaces its characters", "\x1b#6AB", 2, {"B", 1, {}}},
        {"a double-height line likewise", "\x1b#3AB", 1, {" ", 1, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulator emulator(20, 3);
        emulator.Write(c.bytes);
        const film::Picture picture = emulator.Draw(false);
        ASSERT_GT(picture.rows[0].size(), static_cast<std::size_t>(c.col));
        EXPECT_EQ(picture.rows[0][static_cast<std::size_t>(c.col)], c.cell);
        EXPECT_EQ(picture.RowWidth(0), 20);
    }
    Emulator wide(20, 3);
    wide.Write("\xe4\xb8\xad");
    EXPECT_EQ(wide.Draw(false).rows[0][0].width, 2);
}

TEST(Emulator, TheCursorIsAReverseCellWhereTheRecordingShowsIt) {
    Emulator emulator(10, 2);
    emulator.Write("ab");
    EXPECT_TRUE(emulator.Draw(true).rows[0][2].style.attributes & film::kReverse);
    EXPECT_FALSE(emulator.Draw(false).rows[0][2].style.attributes & film::kReverse);
    EXPECT_FALSE(emulator.Draw(true).rows[0][1].style.attributes & film::kReverse);
    emulator.Write("\x1b[?25l");
    EXPECT_FALSE(emulator.Draw(true).rows[0][2].style.attributes & film::kReverse);
}

TEST(Emulator, ResizesAndRestoresItsWholeState) {
    Emulator emulator(80, 24);
    emulator.Write("\x1b[31mfirst\r\n");
    const std::string saved(emulator.State());
    const film::Picture before = emulator.Draw(true);
    emulator.Resize(100, 30);
    emulator.Write("\x1b[?1049h\x1b[2J\x1b[5;10rsecond");
    EXPECT_EQ(emulator.Cols(), 100);
    EXPECT_EQ(emulator.Draw(true).rows.size(), 30u);
    ASSERT_TRUE(emulator.Restore(saved));
    EXPECT_EQ(emulator.Cols(), 80);
    EXPECT_EQ(emulator.Draw(true).rows, before.rows);
    // The pen came back too: red goes on.
    emulator.Write("x");
    EXPECT_EQ(emulator.Draw(false).rows[1][0].style.foreground, Color::Basic(1));
    EXPECT_FALSE(emulator.Restore("not a state"));
}

// Parking moves a state's pages out and back: two states taking turns each go on from where
// they were, as an emulator fed each alone does, across a resize that makes one larger; after
// a Park, a Restore gives the emulator a state again, and parked pages come back over it.
TEST(Emulator, ParkedStatesTakeTurnsAndComeBackWhole) {
    Emulator emulator(80, 24), aloneA(80, 24), aloneB(80, 24);
    const std::string initial(emulator.State());
    film::ParkedPages a, b;
    emulator.Write("\x1b[32mfirst state\r\n");
    aloneA.Write("\x1b[32mfirst state\r\n");
    ASSERT_TRUE(emulator.Park(a));
    ASSERT_TRUE(emulator.Restore(initial));
    for (int i = 0; i < 40; ++i) {
        const std::string line = "line " + std::to_string(i) + "\r\n";
        if (i == 20) {
            emulator.Resize(120, 40);  // B grows: its parked pages are more than A's
            aloneB.Resize(120, 40);
        }
        emulator.Write("\x1b[7m" + line);
        aloneB.Write("\x1b[7m" + line);
        ASSERT_TRUE(emulator.Park(b));
        ASSERT_TRUE(emulator.Unpark(a));
        EXPECT_TRUE(a.Empty());
        emulator.Write(line);
        aloneA.Write(line);
        ASSERT_EQ(emulator.Draw(true).rows, aloneA.Draw(true).rows) << i;
        ASSERT_TRUE(emulator.Park(a));
        ASSERT_TRUE(emulator.Unpark(b));
        ASSERT_EQ(emulator.Draw(true).rows, aloneB.Draw(true).rows) << i;
    }
    ASSERT_TRUE(emulator.Park(b));
    ASSERT_TRUE(emulator.Restore(initial));
    EXPECT_EQ(emulator.Draw(true).rows, Emulator(80, 24).Draw(true).rows);
    // B's pages, parked at 120x40, come back over the smaller state.
    ASSERT_TRUE(emulator.Unpark(b));
    EXPECT_EQ(emulator.Draw(true).rows, aloneB.Draw(true).rows);
}

// A tracked picture reads again only the rows that changed, and its rows' ids say which did: a
// scroll moves the rows and their ids, and a row written to gets a new id.
TEST(Emulator, ATrackedPictureMovesItsRowsAndTheirIdsOnAScroll) {
    Emulator emulator(20, 4);
    film::ScreenPicture tracked;
    emulator.Write("one\r\ntwo\r\nthree\r\nfour");
    const film::Picture before = emulator.Draw(tracked, false);
    ASSERT_EQ(before.rowIds.size(), 4u);
    emulator.Write("\r\nfive");
    const film::Picture& after = emulator.Draw(tracked, false);
    EXPECT_EQ(after.rows, emulator.Draw(false).rows);
    EXPECT_EQ(after.RowText(0).substr(0, 3), "two");
    for (std::size_t r = 0; r < 3; ++r) EXPECT_EQ(after.rowIds[r], before.rowIds[r + 1]) << r;
    for (const std::uint64_t id : before.rowIds) EXPECT_NE(after.rowIds[3], id);
    // The cursor shown again is a change of its row.
    const std::uint64_t last = after.rowIds[3];
    EXPECT_NE(emulator.Draw(tracked, true).rowIds[3], last);
}

}  // namespace
