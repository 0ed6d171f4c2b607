// Frames as pictures: grapheme clusters cut by utf8proc's rules, their widths, controls as
// spaces, the cluster's bound, and a text film read as cells of the default style.
#include "FilmTestSupport.h"
#include "Picture.h"
#include "TempFiles.h"
#include "TextPicture.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// One expected cutting: a label for the trace, the input code points, and each cell's UTF-8 text
// with its column width.
struct ClusterRow {
    const char* name;
    std::u32string text;
    std::vector<std::pair<std::string, int>> cells;  // text, width
};

TEST(Picture, CutsTextIntoGraphemeClusters) {
    // A mark with no base before it, or a mark after a control, makes a width-0 cell of its own.
    // Each control, U+0007 and U+009B, becomes a one-column space.
    const ClusterRow rows[] = {
        {"a base and its combining mark", U"cafe\u0301", {{"c", 1}, {"a", 1}, {"f", 1}, {"e\xCC\x81", 1}}},
        {"two marks on one base", U"a\u0323\u0302b", {{"a\xCC\xA3\xCC\x82", 1}, {"b", 1}}},
        {"a ZWJ emoji sequence",
         U"\U0001F468\u200D\U0001F469\u200D\U0001F467!",
         {{"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 2}, {"!", 1}}},
        {"conjoining Hangul jamo",
         U"\u1100\u1161\u11A8x",
         {{"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 2}, {"x", 1}}},
        {"a wide character", U"\u4E2Dx", {{"\xE4\xB8\xAD", 2}, {"x", 1}}},
        {"a mark without a base", U"\u0301x", {{"\xCC\x81", 0}, {"x", 1}}},
        {"controls are spaces of their own",
         U"a\u0007\u0301b\u009B",
         {{"a", 1}, {" ", 1}, {"\xCC\x81", 0}, {"b", 1}, {" ", 1}}},
    };
    for (const ClusterRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<film::Cell> cells;
        // AppendClusters adds one cell for each cluster, with the cluster's text as UTF-8.
        film::AppendClusters(cells, row.text);
        ASSERT_EQ(cells.size(), row.cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(cells[i].text, row.cells[i].first) << "cell " << i;
            EXPECT_EQ(cells[i].width, row.cells[i].second) << "cell " << i;
            EXPECT_TRUE(cells[i].style.IsDefault());
        }
    }
}

TEST(Picture, AClusterKeepsAtMostItsBoundOfBytes) {
    std::u32string text = U"e";
    // One base with 40 combining marks, two bytes each in UTF-8, which is far past
    // kMaxClusterBytes.
    text.append(40, U'\u0301');
    text += U"z";
    std::vector<film::Cell> cells;
    film::AppendClusters(cells, text);
    // The marks past the bound are dropped rather than started as a new cell, so z is still the
    // second cell.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_LE(cells[0].text.size(), film::kMaxClusterBytes);
    // Each mark is two bytes, so a size above the bound less 2 means marks were kept until the
    // next one no longer fitted.
    EXPECT_GT(cells[0].text.size(), film::kMaxClusterBytes - 2) << "marks up to the bound are kept";
    EXPECT_EQ(cells[0].text.substr(0, 3), "e\xCC\x81");
    EXPECT_EQ(cells[1].text, "z");
}

// A fixed-height film of that file, opened whole.
std::unique_ptr<film::Film> OpenFixed(const std::string& path, int lines, film::Encoding encoding) {
    film::OpenOptions options;
    options.format = film::Format::fixed;
    options.lines = lines;
    options.encoding = encoding;
    return filmtest::OpenWhole(path, options);
}

TEST(Picture, ATextFilmReadsAsCellsOfTheDefaultStyle) {
    TempDir folder;
    // One frame of two lines: the first holds a base with a combining mark, a tab, and a control
    // byte.
    const std::string path = folder.Write("cafe.txt", "cafe\xCC\x81\tz\x01!\nsecond\n");
    const auto film = OpenFixed(path, 2, film::Encoding::automatic);
    ASSERT_TRUE(film);
    const film::Picture picture = film->ReadPicture(0);
    ASSERT_EQ(picture.rows.size(), 2u);
    // c, a, f and the composed e take columns 0 to 3. The tab pads columns 4 to 7 with spaces, z
    // sits at 8, the control becomes the space at 9, and ! is at 10, giving eleven columns.
    EXPECT_EQ(picture.RowText(0), "cafe\xCC\x81    z !");
    EXPECT_EQ(picture.RowWidth(0), 11);  // the tab to column 8, the control a space
    // Cell 3 holds the e with its mark as one cluster.
    EXPECT_EQ(picture.rows[0][3].text, "e\xCC\x81");
    for (const auto& row : picture.rows)
        for (const film::Cell& cell : row) EXPECT_TRUE(cell.style.IsDefault());
    EXPECT_EQ(picture.RowText(1), "second");
    EXPECT_EQ(film->ReadFrame(0).lines[0], "cafe\xCC\x81\tz\x01!") << "the raw lines stay the file's";
}

TEST(Picture, TheEncodingIsAnOpenOption) {
    TempDir folder;
    const std::string path = folder.Write("cp437.txt", "\xDB\x01\n");
    const auto film = OpenFixed(path, 1, film::Encoding::cp437);
    ASSERT_TRUE(film);
    // The same two bytes read differently under each encoding, so the encoding here comes only
    // from the open option. With cp1252 the control byte shows as a space.
    EXPECT_EQ(film->ReadPicture(0).RowText(0), "\xE2\x96\x88\xE2\x98\xBA");
    const auto other = OpenFixed(path, 1, film::Encoding::cp1252);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->ReadPicture(0).RowText(0), "\xC3\x9B ");
}

// A recording's theme: its default colours where it has them, its 16 colours for the basic ones
// and the first 16 of the 256; colours beyond, and 24-bit ones, are left as they are.
TEST(Picture, AThemeGivesItsColours) {
    using film::Color;
    // Each palette entry differs only in its blue, so the result shows which index a colour came
    // from.
    std::array<Color, 16> palette;
    for (int i = 0; i < 16; ++i)
        palette[static_cast<std::size_t>(i)] = Color::Rgb(10, 20, static_cast<std::uint8_t>(i));
    const film::Theme full{Color::Rgb(1, 2, 3), Color::Rgb(4, 5, 6), palette};
    // Color{} is the cell's default colour, so this theme has a palette but no default foreground
    // or background.
    const film::Theme colorsOnly{Color{}, Color{}, palette};
    struct Row {
        const char* name;
        // Held by reference to one of the two themes above, which outlive the rows.
        const film::Theme& theme;
        Color foreground, background;  // the cell's
        Color wantForeground, wantBackground;
    };
    const Row rows[] = {
        {"defaults take the theme's", full, Color{}, Color{}, Color::Rgb(1, 2, 3), Color::Rgb(4, 5, 6)},
        {"defaults stay where it has none", colorsOnly, Color{}, Color{}, Color{}, Color{}},
        {"a basic colour takes the palette's", full, Color::Basic(9), Color::Basic(0), Color::Rgb(10, 20, 9),
         Color::Rgb(10, 20, 0)},
        {"the first 16 of the 256 too", full, Color::Indexed(3), Color::Indexed(15), Color::Rgb(10, 20, 3),
         Color::Rgb(10, 20, 15)},
        {"the others of the 256 and 24-bit stay", full, Color::Indexed(16), Color::Rgb(9, 9, 9),
         Color::Indexed(16), Color::Rgb(9, 9, 9)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        film::Picture picture;
        film::Cell cell;
        cell.style.foreground = r.foreground;
        cell.style.background = r.background;
        // Bold is set so the last check shows that ApplyTheme changes only colours and leaves
        // attributes alone.
        cell.style.attributes = film::kBold;
        picture.rows = {{cell}};
        film::ApplyTheme(picture, r.theme);
        const film::Style& got = picture.rows[0][0].style;
        EXPECT_EQ(got.foreground, r.wantForeground);
        EXPECT_EQ(got.background, r.wantBackground);
        EXPECT_EQ(got.attributes, film::kBold);
    }
}

// The scroll a sink that keeps its rows' ids follows: rows moved up or down by most of a screen
// are moved, what they leave gets id 0; fewer than half moved, or the first row in place, is no
// scroll.
TEST(Picture, FollowRowIdsFindsTheScrollOfMostRows) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> drawn, ids, after;
        int scroll;
    };
    // In "up by one, a row changed", ids 2 and 4 match drawn rows one place higher, two of four
    // rows, which is enough for a scroll of 1. The drawn rows move, not the new ids, so 9 and 8
    // never enter drawn, and the freed last row gets 0. In "the first row in place", a shift of
    // one would match two of three rows, but the unmoved first row rules it out.
    const Case cases[] = {
        {"up by two", {1, 2, 3, 4, 5, 6}, {3, 4, 5, 6, 7, 8}, {3, 4, 5, 6, 0, 0}, 2},
        {"down by one", {1, 2, 3, 4}, {9, 1, 2, 3}, {0, 1, 2, 3}, -1},
        {"up by one, a row changed", {1, 2, 3, 4}, {2, 9, 4, 8}, {2, 3, 4, 0}, 1},
        {"fewer than half moved", {1, 2, 3, 4, 5, 6}, {5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6}, 0},
        {"the first row in place", {1, 2, 3}, {1, 3, 4}, {1, 2, 3}, 0},
        {"nothing in common", {1, 2, 3}, {4, 5, 6}, {1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        // FollowRowIds returns the scroll and rewrites drawn in place, so each case works on a
        // fresh copy.
        std::vector<std::uint64_t> drawn = c.drawn;
        EXPECT_EQ(film::FollowRowIds(drawn, c.ids), c.scroll) << c.name;
        EXPECT_EQ(drawn, c.after) << c.name;
    }
}

}  // namespace
