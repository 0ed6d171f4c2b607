// The screen's scrolling proved against a real terminal emulator (libvterm): random sequences
// of pictures that scroll up and down (the whole film, or a part of it under a fixed header),
// change a few cells, or are redrawn, in colours, wide characters and clusters, each flushed and
// fed to the emulator, which must then show exactly the drawing, cell by cell and style by
// style. Across sizes, depths, and with the status line, which no scroll region may take in.
#include "Screen.h"

#include "ScreenReadback.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

using film::Color;
using tty::ColorDepth;

// A line of the random document: its cells (text, width, style).
using Line = std::vector<film::Cell>;

// A number below n.
unsigned Below(std::mt19937& random, unsigned n) {
    return static_cast<unsigned>(random() % n);
}

film::Style RandomStyle(std::mt19937& random, ColorDepth depth) {
    film::Style style;
    const auto color = [&]() -> Color {
        switch (random() % 6) {
            case 0:
            case 1:
                return {};
            case 2:
                return Color::Basic(static_cast<int>(random() % 16));
            case 3:
                return Color::Indexed(static_cast<int>(16 + random() % 240));
            default:
                // 24-bit only where the terminal shows it as such; else the packed kinds again.
                if (depth != ColorDepth::truecolor) return Color::Basic(static_cast<int>(random() % 8));
                return Color::Rgb(static_cast<std::uint8_t>(Below(random, 256)),
                                  static_cast<std::uint8_t>(Below(random, 256)),
                                  static_cast<std::uint8_t>(Below(random, 256)));
        }
    };
    if (random() % 3 == 0) return style;  // the default, as most cells
    style.foreground = color();
    style.background = color();
    // The attributes libvterm keeps.
    const std::uint8_t kept[] = {film::kBold,  film::kItalic,  film::kUnderline,
                                 film::kBlink, film::kReverse, film::kStrikethrough};
    if (random() % 2 == 0) style.attributes = kept[random() % std::size(kept)];
    return style;
}

Line RandomLine(std::mt19937& random, int cols, ColorDepth depth) {
    Line line;
    const film::Style style = RandomStyle(random, depth);
    const int length = static_cast<int>(random() % static_cast<unsigned>(cols + 1));
    for (int col = 0; col < length;) {
        film::Cell cell;
        cell.style = random() % 4 == 0 ? RandomStyle(random, depth) : style;
        switch (random() % 12) {
            case 0:
                cell.text = "\xE7\x8C\xAB";  // a wide character
                cell.width = 2;
                break;
            case 1:
                cell.text = "e\xCC\x81";  // a cluster
                break;
            default:
                cell.text = std::string(1, static_cast<char>('!' + random() % 90));
        }
        line.push_back(cell);
        col += cell.width;
    }
    return line;
}

struct Case {
    int cols, rows;
    ColorDepth depth;
    bool status;  // a status line under the film, which scrolls never take in
    unsigned seed;
};

const Case kCases[] = {
    {80, 24, ColorDepth::indexed256, true, 1}, {80, 24, ColorDepth::truecolor, false, 2},
    {40, 10, ColorDepth::truecolor, true, 3},  {40, 10, ColorDepth::basic16, true, 4},
    {20, 5, ColorDepth::indexed256, false, 5}, {132, 43, ColorDepth::indexed256, true, 6},
    {13, 7, ColorDepth::none, true, 7},
};

TEST(ScrollReadback, RandomScrollsChangesAndRedrawsShowExactlyTheDrawing) {
    static const std::regex region("\x1b\\[([0-9]+);([0-9]+)r");
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " depth " << int(c.depth)
                                        << (c.status ? " with a status line" : ""));
        std::mt19937 random(c.seed);
        tty::Screen screen(c.cols, c.rows, tty::Charset::utf8, c.depth);
        screen.KeepBottomRows(c.status ? 1 : 0);
        readback::Emulator terminal(c.cols, c.rows);
        const int filmRows = c.status ? c.rows - 1 : c.rows;
        // The film: a document the view moves over, under a header of `fixed` rows.
        std::vector<Line> document;
        for (int i = 0; i < 4 * c.rows; ++i) document.push_back(RandomLine(random, c.cols, c.depth));
        int top = c.rows;
        int fixed = 0;
        int scrolls = 0;
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            const unsigned action = Below(random, 10);
            if (action < 4) {  // on by a few lines
                top += 1 + static_cast<int>(random() % 3);
                while (top + filmRows >= static_cast<int>(document.size()))
                    document.push_back(RandomLine(random, c.cols, c.depth));
            } else if (action < 6) {  // back
                top = std::max(0, top - 1 - static_cast<int>(random() % 3));
            } else if (action == 6) {  // some cells change where they are
                for (int n = 0; n < 3; ++n) {
                    Line& line =
                        document[static_cast<std::size_t>(top) + random() % static_cast<unsigned>(filmRows)];
                    if (!line.empty()) line[random() % line.size()].style = RandomStyle(random, c.depth);
                }
            } else if (action == 7) {  // a header that stays, or none
                fixed = static_cast<int>(random() % 3);
            } else if (action == 8) {  // everything new
                for (int r = 0; r < filmRows; ++r)
                    document[static_cast<std::size_t>(top + r)] = RandomLine(random, c.cols, c.depth);
            } else if (random() % 4 == 0) {
                screen.Invalidate();
            }
            screen.Clear();
            for (int r = 0; r < filmRows; ++r) {
                const Line& line = r < fixed ? document[static_cast<std::size_t>(r)]
                                             : document[static_cast<std::size_t>(top + r)];
                int col = 0;
                for (const film::Cell& cell : line) col = screen.PutCell(col, r, cell);
            }
            if (c.status)
                screen.PutUtf8(screen.PutUtf8(0, c.rows - 1, "frame "), c.rows - 1, std::to_string(step));
            tty::StringSink sink;
            screen.Flush(sink);
            for (std::sregex_iterator it(sink.text.begin(), sink.text.end(), region), end; it != end; ++it) {
                ++scrolls;
                const int first = std::stoi((*it)[1]), last = std::stoi((*it)[2]);
                EXPECT_LT(first, last);
                EXPECT_LE(last, filmRows) << "a scroll region takes in the status line";
            }
            terminal.Feed(sink.text);
            if (readback::CompareWithTerminal(screen, terminal) > 0) return;
        }
        // Most steps scroll: the test is only a proof if the scrolls happened.
        EXPECT_GT(scrolls, 50);
    }
}

}  // namespace
