// The terminal's colour depth and the colours brought within it: tables against xterm's palette.
#include "Colors.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using tty::ColorDepth;

// COLORTERM set to "truecolor" or "24bit" decides first, whatever TERM says. Otherwise a TERM such
// as xterm-256color, screen-256color or tmux-256color gives 256 colours. Any other COLORTERM
// value, an empty one, or both unset, falls back to sixteen colours.
TEST(Colors, TheDepthComesFromColortermThenTerm) {
    const std::tuple<const char*, const char*, ColorDepth> rows[] = {
        {"truecolor", "xterm", ColorDepth::truecolor},
        {"24bit", nullptr, ColorDepth::truecolor},
        {"truecolor", "xterm-256color", ColorDepth::truecolor},
        {nullptr, "xterm-256color", ColorDepth::indexed256},
        {"", "screen-256color", ColorDepth::indexed256},
        {"yes", "tmux-256color", ColorDepth::indexed256},
        {nullptr, "xterm", ColorDepth::basic16},
        {"yes", "linux", ColorDepth::basic16},
        {nullptr, nullptr, ColorDepth::basic16},
    };
    for (const auto& [colorTerm, term, depth] : rows) {
        // Null pointers stand for unset variables. The failure message prints "(unset)" for them
        // because streaming a null char pointer is undefined.
        EXPECT_EQ(tty::DepthFromEnvironment(colorTerm, term), depth)
            << (colorTerm ? colorTerm : "(unset)") << " / " << (term ? term : "(unset)");
    }
    // ParseColorDepth turns a spelling of a depth into the enum. "none" is a depth of its own,
    // separate from basic16.
    EXPECT_EQ(tty::ParseColorDepth("16"), ColorDepth::basic16);
    EXPECT_EQ(tty::ParseColorDepth("256"), ColorDepth::indexed256);
    EXPECT_EQ(tty::ParseColorDepth("truecolor"), ColorDepth::truecolor);
    EXPECT_EQ(tty::ParseColorDepth("none"), ColorDepth::none);
    // An unknown spelling such as "8" yields an empty result rather than some nearest depth; the
    // check only needs it to be false as a bool.
    EXPECT_FALSE(tty::ParseColorDepth("8"));
}

TEST(Colors, TheNearestOfXtermsSixteen) {
    struct Row {
        tty::Rgb color;
        int index;
    };
    // Exact palette entries map to themselves, and nearby colours pick a neighbour. 180,20,10
    // lands on 1 rather than the brighter 9, a dark 40,40,40 on black 0, and a bluish 100,100,110
    // on the grey 8.
    const Row rows[] = {
        {{0, 0, 0}, 0},        {{205, 0, 0}, 1},     {{180, 20, 10}, 1},   {{0, 205, 0}, 2},
        {{200, 200, 0}, 3},    {{0, 0, 230}, 4},     {{205, 0, 205}, 5},   {{0, 190, 200}, 6},
        {{229, 229, 229}, 7},  {{128, 128, 128}, 8}, {{255, 0, 0}, 9},     {{10, 250, 10}, 10},
        {{255, 255, 40}, 11},  {{92, 92, 255}, 12},  {{250, 0, 250}, 13},  {{0, 255, 255}, 14},
        {{255, 255, 255}, 15}, {{40, 40, 40}, 0},    {{100, 100, 110}, 8},
    };
    for (const Row& r : rows) {
        // The channels are cast to int so that a byte-sized channel prints as a number, not as a
        // character.
        EXPECT_EQ(tty::NearestOf16(r.color), r.index)
            << int(r.color.r) << "," << int(r.color.g) << "," << int(r.color.b);
    }
    // Each of the sixteen is its own nearest.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(tty::NearestOf16(tty::XtermColor(i)), i);
}

TEST(Colors, TheNearestOfTheCubeAndTheGreys) {
    struct Row {
        tty::Rgb color;
        int index;
    };
    // Cube entries are 16 + 36r + 6g + b with levels 0, 95, 135, 175, 215 and 255, so 95,135,175
    // is 16+36+12+3 = 67, and 100,140,170 falls into the same cell. Greys 232 to 255 run 8, 18, …
    // 238 in steps of ten, so 128 is 232+12 = 244.
    const Row rows[] = {
        {{255, 0, 0}, 196},     {{0, 0, 0}, 16},        {{255, 255, 255}, 231},
        {{95, 135, 175}, 67},   {{128, 128, 128}, 244}, {{8, 8, 8}, 232},
        {{238, 238, 238}, 255}, {{100, 140, 170}, 67},  {{0, 95, 0}, 22},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(tty::NearestOf256(r.color), r.index)
            << int(r.color.r) << "," << int(r.color.g) << "," << int(r.color.b);
    }
    // Only 16 to 255 are round-tripped here; the first sixteen are covered by NearestOf16 in the
    // test above.
    for (int i = 16; i < 256; ++i) {
        const int nearest = tty::NearestOf256(tty::XtermColor(i));
        // Comparing colours rather than indices lets a tie between equal entries come out either
        // way.
        EXPECT_EQ(tty::XtermColor(nearest), tty::XtermColor(i)) << i;  // 16 and 231 stand twice
    }
}

// Each row gives a colour and what it should become at sixteen, 256 and full colour. The same
// colour is used as foreground and background, so both are checked.
TEST(Colors, AStyleInEachDepth) {
    using film::Color;
    struct Row {
        Color color;
        Color in16, in256, inTrue;
    };
    // Basic colours pass through unchanged at every depth, and an Indexed colour below 16 becomes
    // the Basic one of the same number even at truecolor. Higher indices fall to the nearest of
    // the sixteen. RGB becomes the nearest cube entry at 256: 0,0,200 goes to level 215 on blue,
    // index 16+4 = 20.
    const Row rows[] = {
        {Color{}, Color{}, Color{}, Color{}},
        {Color::Basic(3), Color::Basic(3), Color::Basic(3), Color::Basic(3)},
        {Color::Indexed(12), Color::Basic(12), Color::Basic(12), Color::Basic(12)},
        {Color::Indexed(196), Color::Basic(9), Color::Indexed(196), Color::Indexed(196)},
        {Color::Indexed(244), Color::Basic(8), Color::Indexed(244), Color::Indexed(244)},
        {Color::Rgb(250, 5, 5), Color::Basic(9), Color::Indexed(196), Color::Rgb(250, 5, 5)},
        {Color::Rgb(0, 0, 200), Color::Basic(4), Color::Indexed(20), Color::Rgb(0, 0, 200)},
    };
    for (const Row& r : rows) {
        // The trace prints the kind and the red channel as numbers so that a failing row can be
        // told apart.
        SCOPED_TRACE(testing::Message() << int(r.color.kind) << " " << int(r.color.r));
        const film::Style style{r.color, r.color, film::kBold | film::kStrikethrough};
        // At depth none both colours are dropped, but attributes such as bold and strikethrough
        // stay.
        const film::Style none = tty::StyleForDepth(style, ColorDepth::none);
        EXPECT_EQ(none, (film::Style{Color{}, Color{}, film::kBold | film::kStrikethrough}));
        EXPECT_EQ(tty::StyleForDepth(style, ColorDepth::basic16),
                  (film::Style{r.in16, r.in16, style.attributes}));
        EXPECT_EQ(tty::StyleForDepth(style, ColorDepth::indexed256),
                  (film::Style{r.in256, r.in256, style.attributes}));
        EXPECT_EQ(tty::StyleForDepth(style, ColorDepth::truecolor),
                  (film::Style{r.inTrue, r.inTrue, style.attributes}));
    }
}

TEST(Colors, EveryIndexedColourInSixteenIsTheNearestOfTheSixteen) {
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        const film::Color indexed = film::Color::Indexed(static_cast<std::uint8_t>(i));
        // Only the foreground is set; the background is left default and the attributes zero.
        const film::Style in16 = tty::StyleForDepth({indexed, {}, 0}, ColorDepth::basic16);
        // Any index, even 0 to 15, must come out at sixteen colours as Basic of NearestOf16
        // applied to that index's xterm colour, so the two routes agree.
        EXPECT_EQ(in16.foreground,
                  film::Color::Basic(static_cast<std::uint8_t>(tty::NearestOf16(tty::XtermColor(i)))));
    }
}

TEST(Colors, TheSgrOfAStyle) {
    using film::Color;
    struct Row {
        film::Style style;
        const char* sgr;
    };
    // Each sequence opens with 0 to reset before setting anything. Attributes come before colours,
    // as 1;2;3;4;5;7;8;9 for the eight bits of 0xFF. Basic colours use 30s/90s for the foreground
    // and 40s/100s for the background, indexed ones 38;5 and 48;5, and RGB 38;2 and 48;2. With all
    // eight attributes and two RGB colours, the colours move into a second sequence that has no
    // reset.
    const Row rows[] = {
        {{}, "\x1b[0m"},
        {{Color::Basic(1), {}, 0}, "\x1b[0;31m"},
        {{Color::Basic(9), Color::Basic(4), 0}, "\x1b[0;91;44m"},
        {{{}, Color::Basic(15), 0}, "\x1b[0;107m"},
        {{Color::Indexed(200), Color::Indexed(17), 0}, "\x1b[0;38;5;200;48;5;17m"},
        {{Color::Rgb(1, 2, 3), Color::Rgb(250, 251, 252), 0}, "\x1b[0;38;2;1;2;3;48;2;250;251;252m"},
        {{{}, {}, 0xFF}, "\x1b[0;1;2;3;4;5;7;8;9m"},
        {{Color::Basic(2), {}, film::kFaint | film::kInvisible}, "\x1b[0;2;8;32m"},
        {{Color::Rgb(1, 2, 3), Color::Indexed(17), film::kBold | film::kItalic},
         "\x1b[0;1;3;38;2;1;2;3;48;5;17m"},
        {{Color::Rgb(1, 2, 3), Color::Rgb(4, 5, 6), 0xFF},
         "\x1b[0;1;2;3;4;5;7;8;9m\x1b[38;2;1;2;3;48;2;4;5;6m"},
    };
    for (const Row& r : rows) {
        // A fresh string is used for each row, since AppendSgr appends to whatever it is given.
        std::string out;
        tty::AppendSgr(out, r.style);
        EXPECT_EQ(out, r.sgr);
    }
}

}  // namespace
