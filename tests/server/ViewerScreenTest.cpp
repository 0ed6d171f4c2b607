// A viewer's screen: the colours it sends by default, and what it and its queue hold at the
// largest window the server accepts, in the default 256 colours, with the worst frames a film
// can give: every cell a cluster of the most bytes in a style of its own, every cell changing
// each frame. It must stay under 1 MiB, its output queue included (just under its limit, plus
// one frame). A recording's viewers each draw on a drawing of their own, which holds what the
// shared drawing would.
#include "Loopback.h"
#include "SharedDrawing.h"
#include "TelnetParser.h"
#include "TempFiles.h"
#include "TtyrecBytes.h"
#include "Viewer.h"
#include "ViewerScreen.h"

#include <gtest/gtest.h>

namespace tty::server {
namespace {

// A drawing at the largest size, each cell "e" or "o" with 15 combining marks (31 bytes) in a
// style with every attribute and two colours of its own.
tty::CellGrid WorstDrawing(int variant) {
    tty::CellGrid grid(kMaxColumns, kMaxRows);
    std::string cluster(1, variant ? 'o' : 'e');
    for (int i = 0; i < 15; ++i) cluster += "\xCC\x81";
    for (int r = 0; r < kMaxRows; ++r) {
        for (int c = 0; c < kMaxColumns; ++c) {
            const int n = r * kMaxColumns + c + variant;
            const film::Style style{film::Color::Indexed(16 + n % 240),
                                    film::Color::Indexed(16 + (n / 240) % 240), 0xFF};
            grid.PutCell(c, r, film::Cell{cluster, 1, style});
        }
    }
    return grid;
}

TEST(ViewerScreen, TwoHundredFiftySixColoursUnlessToldOtherwise) {
    tty::CellGrid drawing(kDefaultSize.columns, kDefaultSize.rows);
    drawing.Put(0, 0, U'r', {film::Color::Rgb(250, 5, 5), {}, film::kUnderline});
    const std::pair<tty::ColorDepth, const char*> rows[] = {
        {kUnknownTerminalDepth, "\x1b[0;4;38;5;196mr"},
        {tty::ColorDepth::basic16, "\x1b[0;4;91mr"},
        {tty::ColorDepth::truecolor, "\x1b[0;4;38;2;250;5;5mr"},
        {tty::ColorDepth::none, "\x1b[0;4mr"},
    };
    for (const auto& [depth, bytes] : rows) {
        ViewerScreen screen(depth);
        std::string queue;
        screen.Draw(drawing, queue);
        EXPECT_NE(queue.find(bytes), std::string::npos) << int(depth) << ": " << queue;
    }
}

// A film that scrolls under the status line: the viewer's terminal scrolls the film's rows
// only, and shows every row of each drawing, the status line in its place.
TEST(ViewerScreen, AFilmScrollsAndItsStatusLineStays) {
    const int cols = 20, rows = 8;
    ViewerScreen screen;
    screen.Resize({cols, rows});
    testing::ScreenModel model(cols, rows);
    std::string queue;
    for (int frame = 0; frame < 12; ++frame) {
        SCOPED_TRACE(frame);
        tty::CellGrid drawing(cols, rows);
        for (int r = 0; r + 1 < rows; ++r) drawing.PutUtf8(0, r, "line " + std::to_string(frame + r));
        drawing.PutUtf8(0, rows - 1, "status");
        queue.clear();
        screen.Draw(drawing, queue);
        if (frame > 0) {
            EXPECT_NE(queue.find("\x1b[1;7r"), std::string::npos) << "the film's rows scroll";
            EXPECT_EQ(queue.find("status"), std::string::npos) << "the status line is not written again";
        }
        model.Feed(queue);
        for (int r = 0; r < rows; ++r) EXPECT_EQ(model.Row(r), drawing.RowText(r)) << "row " << r;
    }
}

TEST(ViewerMemory, AViewerAtTheLargestSizeStaysUnderOneMebibyte) {
    const tty::CellGrid drawings[] = {WorstDrawing(0), WorstDrawing(1)};
    ViewerScreen screen(tty::ColorDepth::indexed256);
    screen.Resize(TelnetParser::WindowSizeFrom(65535, 65535));  // what the largest claim gets
    ASSERT_EQ(screen.Size(), (WindowSize{kMaxColumns, kMaxRows}));
    std::size_t most = 0;
    for (int frame = 0; frame < 8; ++frame) {
        // The viewer draws only while its queue holds less than the limit.
        std::string queue(Viewer::kQueueLimit - 1, 'q');
        queue.shrink_to_fit();
        screen.Draw(drawings[frame % 2], queue);
        EXPECT_GT(queue.size(), Viewer::kQueueLimit + 9600u * 40u) << "every cell redrawn, styled";
        most = std::max(most, screen.Bytes() + queue.capacity());
    }
    EXPECT_LT(most, 1024u * 1024u);
    std::cout << "a viewer at " << kMaxColumns << "x" << kMaxRows << ", worst frames: " << most << " bytes\n";
}

TEST(ViewerMemory, ClustersPastTheBudgetAreDrawnAgainNotLost) {
    tty::CellGrid drawing(kMaxColumns, 2);
    const std::string cluster = "a\xCC\x81\xCC\x82";
    for (int c = 0; c < kMaxColumns; ++c) drawing.PutCell(c, 0, film::Cell{cluster, 1, {}});
    ViewerScreen screen;
    screen.Resize({kMaxColumns, 2});
    std::string first, second;
    screen.Draw(drawing, first);
    screen.Draw(drawing, second);
    EXPECT_TRUE(second.empty()) << "within the budget every cell is remembered";
    EXPECT_LT(screen.Bytes(), 64u * 1024u);
    // Far more clusters than the budget holds: the ones not remembered are sent again, whole.
    tty::CellGrid big(kMaxColumns, kMaxRows);
    std::string longer(1, 'u');
    for (int i = 0; i < 15; ++i) longer += "\xCC\x88";
    for (int r = 0; r < kMaxRows; ++r)
        for (int c = 0; c < kMaxColumns; ++c) big.PutCell(c, r, film::Cell{longer, 1, {}});
    screen.Resize({kMaxColumns, kMaxRows});
    std::string all, again;
    screen.Draw(big, all);
    screen.Draw(big, again);
    EXPECT_FALSE(again.empty());
    EXPECT_LT(again.size(), all.size());
    EXPECT_NE(again.find(longer), std::string::npos);
    EXPECT_LT(screen.Bytes(), 96u * 1024u + ViewerScreen::kClusterBudget * 2);
}

// Two viewers of a recording at different frames, each with its own drawing drawn again only
// where its frames changed, see what a drawing made whole shows, cell by cell and style by
// style; so does a viewer whose window changes size, and one that opens the help meanwhile.
TEST(SharedDrawing, ARecordingsViewersOwnDrawingsHoldWhatADrawingMadeWholeDoes) {
    std::vector<recordingtest::Record> records;
    for (int i = 0; i < 300; ++i) {
        std::string bytes =
            "line " + std::to_string(i) + "\x1b[3" + std::to_string(i % 8) + "m coloured\x1b[0m\r\n";
        if (i % 37 == 0) bytes = "\x1b[2J\x1b[H\x1b[48;2;0;0;" + std::to_string(i) + "mredrawn\x1b[0m";
        if (i % 11 == 0) bytes += "\x1b[5;5H\xe4\xb8\xad changed";
        records.push_back({static_cast<std::uint64_t>(i) * 40000, bytes});
    }
    TempDir dir;
    const std::string path = dir.Write("viewers.ttyrec", recordingtest::TtyrecBytes(records));
    film::OpenOptions open;
    open.format = film::Format::ttyrec;
    open.recordingPlaces = 2;
    film::OpenResult opened = film::OpenFilm(path, open);
    ASSERT_TRUE(opened.film) << opened.error;
    while (opened.film->IndexWorkLeft()) opened.film->Index(1 << 20);
    const std::size_t frames = opened.film->FramesKnown();
    ASSERT_GT(frames, 250u);

    SharedDrawing shared(*opened.film), whole(*opened.film);
    OwnDrawing own[2];
    for (std::size_t step = 0; step < 240; ++step) {
        for (int v = 0; v < 2; ++v) {
            DrawnState state;
            state.frame = v == 0 ? step : (frames - 1 - step);
            state.size = step >= 150 && v == 1 ? WindowSize{100, 30} : WindowSize{80, 24};
            state.speed = "1";
            state.elapsedUs = state.frame * 40000;  // a shared drawing keeps the first clock drawn
            state.help = v == 0 && step >= 100 && step < 104;
            state.own = &own[v];
            const tty::CellGrid& drawn = shared.Drawing(state);
            state.own = nullptr;
            const tty::CellGrid& made = whole.Drawing(state);
            ASSERT_EQ(drawn.Cols(), made.Cols());
            for (int r = 0; r < made.Rows(); ++r) {
                ASSERT_EQ(drawn.RowText(r), made.RowText(r))
                    << "viewer " << v << ", step " << step << ", row " << r;
                for (int c = 0; c < made.Cols(); ++c)
                    ASSERT_EQ(drawn.StyleOf(drawn.At(c, r)), made.StyleOf(made.At(c, r)))
                        << "viewer " << v << ", step " << step << ": " << c << "," << r;
            }
        }
    }
}

}  // namespace
}  // namespace tty::server
