// What the screen shows: the frame centred and cut, the status line, the help, too small.
#include "Emulator.h"
#include "TextPicture.h"
#include "View.h"

#include <gtest/gtest.h>

namespace {

using tty::Screen;
using tty::StatusInfo;
using tty::View;

// A picture of default-style cells, one a character.
film::Picture PictureOf(const std::vector<std::u32string>& lines) {
    film::Picture picture;
    for (const std::u32string& line : lines) film::AppendClusters(picture.rows.emplace_back(), line);
    return picture;
}

StatusInfo Sample() {
    StatusInfo s;
    s.title = "balle";
    s.format = "zentrope";
    s.frame = 4;
    s.framesKnown = 10;
    s.elapsedUs = 65'400'000;
    s.totalUs = 3'725'000'000;
    s.speed = "x2";
    s.loop = true;
    return s;
}

TEST(View, StatusLineSaysWhereTheFilmStands) {
    StatusInfo s = Sample();
    EXPECT_EQ(View::StatusText(s, 120, tty::Charset::ascii),
              " balle | zentrope | frame 5 of 10 | 1:05.4 / 1:02:05.0 | > x2 | loop "
              "#############-----------------");
    s.allKnown = false;
    s.totalUs.reset();
    s.paused = true;
    s.loop = false;
    s.message = "reading ahead for the jump: 40%";
    const std::string line = View::StatusText(s, 120, tty::Charset::utf8);
    EXPECT_NE(line.find("reading ahead for the jump: 40%"), std::string::npos) << line;
    EXPECT_NE(line.find("frame 5 of \u226510"), std::string::npos) << line;
    EXPECT_NE(line.find("1:05.4 / ?"), std::string::npos) << line;
    EXPECT_NE(line.find("\u23F8 x2"), std::string::npos) << line;
    EXPECT_EQ(line.find("loop"), std::string::npos) << line;
    // Narrow: the title goes first, then the bar; the line never passes the width.
    const std::string narrow = View::StatusText(Sample(), 50, tty::Charset::ascii);
    EXPECT_EQ(narrow.size(), 50u);
    EXPECT_EQ(narrow.rfind(" zentrope | frame 5 of 10", 0), 0u) << narrow;
}

// A message ends in its number and its reason: at 80 columns and narrower it is shown whole, the
// bar, the format, the speed, the frame and the time giving way to it in that order.
TEST(View, AMessageIsShownWholeAtEightyColumnsAndNarrower) {
    StatusInfo s = Sample();
    s.format = "asciicast";
    s.frame = 12344;
    s.framesKnown = 98765;
    s.allKnown = false;
    s.totalUs = 36'000'000'000;
    const std::string messages[] = {
        "jump: playing ahead 40%",
        "jump: reading ahead 7%",
        "gzip file truncated after 1234567 bytes",
        "event time not finite at byte 1234567: kept",
        "last record cut: played 6 of 1073741827 bytes",
    };
    struct Width {
        int cols;
        std::vector<std::string> kept;  // what of the rest is still there
    };
    const Width widths[] = {{120, {"asciicast", "frame 12345 of >=98765", "> x2"}},
                            {80, {"1:05.4 / 10:00:00.0"}},
                            {60, {}},
                            {47, {}}};
    for (const std::string& message : messages) {
        s.message = message;
        for (const Width& w : widths) {
            SCOPED_TRACE(message + " at " + std::to_string(w.cols));
            const std::string line = View::StatusText(s, w.cols, tty::Charset::ascii);
            EXPECT_LE(line.size(), static_cast<std::size_t>(w.cols));
            EXPECT_EQ(line.rfind(" " + message, 0), 0u) << line;
            for (const std::string& part : w.kept) EXPECT_NE(line.find(part), std::string::npos) << line;
            if (w.cols < 120) {
                EXPECT_EQ(line.find("asciicast"), std::string::npos)
                    << "the format gives way first: " << line;
            }
        }
    }
    // Narrower than a message, it is cut at the width.
    s.message = messages[0];
    EXPECT_EQ(View::StatusText(s, 20, tty::Charset::ascii), " jump: playing ahead");
}

TEST(View, TheFrameCountNeverFallsBelowTheFrameShown) {
    // A first frame still being read (events all at one time) is frame 1 of at least 1.
    StatusInfo s = Sample();
    s.frame = 0;
    s.framesKnown = 0;
    s.allKnown = false;
    EXPECT_NE(View::StatusText(s, 120, tty::Charset::ascii).find("frame 1 of >=1 "), std::string::npos);
    s.frame = 4;
    s.framesKnown = 9;
    EXPECT_NE(View::StatusText(s, 120, tty::Charset::ascii).find("frame 5 of >=9 "), std::string::npos);
}

TEST(View, TheChapterStandsBeforeTheTitle) {
    StatusInfo s = Sample();
    s.chapter = "chapter 2 of 5: the mines";
    EXPECT_EQ(View::StatusText(s, 140, tty::Charset::ascii)
                  .rfind(" chapter 2 of 5: the mines | balle | zentrope", 0),
              0u);
    s.title.clear();
    EXPECT_EQ(View::StatusText(s, 140, tty::Charset::ascii).rfind(" chapter 2 of 5: the mines | zentrope", 0),
              0u);
    s.message = "a problem";
    EXPECT_EQ(View::StatusText(s, 140, tty::Charset::ascii).rfind(" a problem | zentrope", 0), 0u);
}

TEST(View, WithoutTheStatusLineTheFrameHasEveryRow) {
    View view;
    std::vector<std::u32string> tall;
    for (char32_t c = U'0'; c <= U'5'; ++c) tall.push_back(std::u32string(20, c));
    view.SetFrame(PictureOf(tall));
    Screen screen(20, 6);
    view.Draw(screen, Sample(), false, false);
    EXPECT_EQ(screen.RowText(5), std::string(20, '5'));
    view.Draw(screen, Sample(), false, true);
    EXPECT_EQ(screen.RowText(4), std::string(20, '4'));
    EXPECT_NE(screen.RowText(5), std::string(20, '5'));
}

TEST(View, FrameCentredAndCutNeverWrapped) {
    View view;
    view.SetFrame(PictureOf({U"abcd", U"ef"}));
    Screen screen(20, 6);
    view.Draw(screen, Sample(), false);
    EXPECT_EQ(screen.RowText(1), std::string(8, ' ') + "abcd" + std::string(8, ' '));
    EXPECT_EQ(screen.RowText(2), std::string(8, ' ') + "ef" + std::string(10, ' '));
    EXPECT_EQ(screen.RowText(5), " zentrope \u00B7 frame 5 ");  // no room for the title

    View wide;
    std::vector<std::u32string> tall;
    for (char32_t c = U'0'; c <= U'9'; ++c) tall.push_back(std::u32string(30, c));
    wide.SetFrame(PictureOf(tall));
    wide.Draw(screen, Sample(), false);
    EXPECT_EQ(screen.RowText(0), std::string(20, '0'));
    EXPECT_EQ(screen.RowText(4), std::string(20, '4'));  // rows 5.. cut at the bottom

    Screen small(19, 5);
    wide.Draw(small, Sample(), false);
    EXPECT_NE(small.RowText(2).find("too small"), std::string::npos);
}

TEST(View, ATallPictureFollowsTheDrawingAndScrolls) {
    // Twelve rows, drawn down to row 7; the screen shows five above its status line.
    std::vector<std::u32string> lines;
    for (char32_t c = U'0'; c <= U'7'; ++c) lines.push_back(std::u32string(20, c));
    for (int i = 0; i < 4; ++i) lines.emplace_back(20, U' ');
    Screen screen(20, 6);
    View fixed;
    fixed.SetFrame(PictureOf(lines));
    fixed.Draw(screen, Sample(), false);
    EXPECT_EQ(screen.RowText(0), std::string(20, '0')) << "without scrolling, the top rows";

    View view;
    view.SetScrolling(true);
    view.SetFrame(PictureOf(lines));
    struct Step {
        int scroll;  // 0: follow again
        char top;    // the row shown first
    };
    const Step steps[] = {{0, '3'}, {-1, '2'}, {-2, '0'}, {-5, '0'},
                          {1, '1'}, {40, ' '}, {-1, '6'}, {0, '3'}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.scroll);
        if (step.scroll == 0) {
            view.Follow();
        } else {
            view.Scroll(step.scroll);
        }
        view.Draw(screen, Sample(), false);
        // Past the end it stops at the last page: the blank rows 7..11.
        EXPECT_EQ(screen.RowText(0), std::string(20, step.top == ' ' ? '7' : step.top));
        if (step.top == ' ') {
            EXPECT_EQ(screen.RowText(4), std::string(20, ' '));
        }
    }
}

TEST(View, HelpOverlayListsTheKeys) {
    View view;
    view.SetFrame(PictureOf({U"x"}));
    Screen screen(80, 24);
    view.Draw(screen, Sample(), true);
    std::string all;
    for (int r = 0; r < 24; ++r) all += screen.RowText(r) + "\n";
    for (const char* key :
         {"space    pause / play", "0-9      that tenth", "l        loop", "q, Esc   quit"}) {
        EXPECT_NE(all.find(key), std::string::npos) << key;
    }
}

}  // namespace

namespace {

TEST(View, ACombiningMarkStaysOnItsBase) {
    // A film holding "cafe" + U+0301 shows "café", the mark on its e, and the status line after.
    View view;
    view.SetFrame(film::PictureOfLines({"cafe\xCC\x81"}, film::Encoding::automatic));
    Screen screen(24, 5);
    view.Draw(screen, Sample(), false);
    EXPECT_EQ(screen.RowText(1), std::string(10, ' ') + "cafe\xCC\x81" + std::string(10, ' '));
}

// A canvas drawn again from a recording's pictures holds what a canvas drawn whole holds, cell
// by cell and style by style, through scrolls, changes, redraws, 24-bit colours, wide
// characters, a picture of another size and a canvas resized, with the status changing.
TEST(View, DrawnAgainEqualsDrawnWhole) {
    const char* pieces[] = {
        "a line that scrolls\r\n",      "\x1b[38;2;200;10;10mred\x1b[48;5;22m on green\x1b[0m\r\n",
        "\xe4\xb8\xad\xe6\x96\x87\r\n", "\x1b[3;5Hchanged in place",
        "\x1b[2J\x1b[Hredrawn",         "\r\n\r\n\r\n",
    };
    film::Emulator emulator(40, 12);
    film::ScreenPicture tracked;
    View again, whole;
    tty::CellGrid canvas(50, 14), fresh(50, 14);
    tty::DrawnRows drawn;
    std::uint32_t seed = 3;
    for (int step = 0; step < 300; ++step) {
        seed = seed * 1103515245u + 12345u;
        emulator.Write(pieces[(seed >> 16) % std::size(pieces)]);
        if (step == 120) emulator.Resize(30, 10);
        if (step == 200) {
            canvas.Resize(60, 16);
            fresh.Resize(60, 16);
        }
        const film::Picture& picture = emulator.Draw(tracked, true);
        StatusInfo status = Sample();
        status.frame = static_cast<std::uint64_t>(step);
        again.LendFrame(picture, drawn.ids);
        again.DrawAgain(canvas, drawn, status);
        whole.LendFrame(picture);
        whole.Draw(fresh, status, false);
        for (int r = 0; r < fresh.Rows(); ++r) {
            ASSERT_EQ(canvas.RowText(r), fresh.RowText(r)) << "step " << step << ", row " << r;
            for (int c = 0; c < fresh.Cols(); ++c) {
                ASSERT_EQ(canvas.At(c, r).Width(), fresh.At(c, r).Width()) << step << ": " << c << "," << r;
                ASSERT_EQ(canvas.StyleOf(canvas.At(c, r)), fresh.StyleOf(fresh.At(c, r)))
                    << step << ": " << c << "," << r;
            }
        }
    }
}

}  // namespace
