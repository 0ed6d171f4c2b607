// Reading frames into the display text: a step shows the separator, a tick shows two empty
// lines in its place; the end of the file.
#include "PlayerFixture.h"

using namespace std::string_literals;

namespace {

// A frame as the file holds it: separator then body lines, each ended by LF.
std::string Frame(const std::string& sep, std::initializer_list<const char*> body) {
    // Builds LF-ended file content. For example, Frame("--------", {"A", "B"}) gives
    // "--------\nA\nB\n", which is three lines, so the header scan finds a frame length of 2.
    std::string s = sep + "\n";
    for (const char* line : body) s += std::string(line) + "\n";
    return s;
}

}  // namespace

// Each case opens its content afresh. A step shows the first frame with its separator, then PLAY
// and one tick show the second frame with two empty lines in the separator's place. Every
// displayed line ends in CR LF, whatever the file used.
TEST_F(PlayerTest, StepAndTickShowTheFrameByteForByte) {
    struct Case {
        const char* name;
        std::string content;
        std::string stepText;  // the first frame, by a step
        std::string tickText;  // the second frame, by a tick
    };
    // In the lone CR case only LF ends a line, and a CR directly before it is dropped. So
    // "D\r\r\n" keeps one CR inside the line. The one-line case has frame length 0, so a tick
    // shows just the two empty lines.
    const Case cases[] = {
        {"LF line ends", Frame("--------", {"A", "B"}) + Frame("--------", {"C", "D"}),
         "--------\r\nA\r\nB\r\n", "\r\n\r\nC\r\nD\r\n"},
        {"CR LF line ends read the same", "--------\r\nA\r\nB\r\n--------\r\nC\r\nD\r\n",
         "--------\r\nA\r\nB\r\n", "\r\n\r\nC\r\nD\r\n"},
        {"a lone CR stays inside its line", "--------\nA\rx\nB\n--------\nC\r\nD\r\r\n",
         "--------\r\nA\rx\r\nB\r\n", "\r\n\r\nC\r\nD\r\r\n"},
        {"one-line frames", "--------\n--------\n--------\n", "--------\r\n", "\r\n\r\n"},
        {"empty body lines", "--------\n\n\n--------\n\n\n", "--------\r\n\r\n\r\n", "\r\n\r\n\r\n\r\n"},
        {"bytes are kept as they are", "--------\n\xE9t\xE9\0z\n--------\n\xC3\xA9\n"s,
         "--------\r\n\xE9t\xE9\0z\r\n"s, "\r\n\r\n\xC3\xA9\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening through the file dialog replaces the previous case's file, and the step starts
        // from its first frame.
        Open(c.content);
        player.OnStep();
        EXPECT_EQ(Display(), c.stepText);
        // PLAY continues from the read position the step left, so the tick takes the second frame.
        player.OnPlay();
        // FireTimer reports whether a timer was running to deliver the tick.
        ASSERT_TRUE(fake.FireTimer());
        EXPECT_EQ(Display(), c.tickText);
        // STOP between cases kills the timer so the next case starts stopped.
        player.OnStop();
    }
}

TEST_F(PlayerTest, TickDisplaySequence) {
    Open(Frame("--------", {"A"}) + Frame("--------", {"B"}));
    player.OnPlay();
    // Drops the SetTimer entry so that only the tick's own calls are compared.
    fake.TakeLog();
    ASSERT_TRUE(fake.FireTimer());
    // A tick writes the frame to control 1007 first, then rewrites the path box 1001; the log
    // shows CR LF escaped.
    const std::vector<std::string> expected = {
        "SetWindowText 1007 \\r\\n\\r\\nA\\r\\n",
        "SetWindowText 1001 " + player.m_strPath.Str(),
    };
    EXPECT_EQ(fake.TakeLog(), expected);
}

// The third frame has one body line where the frame length is 2. It cannot be shown, and reaching
// it runs STOP.
TEST_F(PlayerTest, LastFrameStaysOnePeriodThenStopEmptiesEverything) {
    // Two complete frames, then a trailing frame too short to show.
    const std::string path = Open(Frame("--------", {"A", "B"}) + Frame("--------", {"C", "D"}) +
                                  Frame("--------", {"E"}));
    player.OnPlay();
    ASSERT_TRUE(fake.FireTimer());
    EXPECT_EQ(Display(), "\r\n\r\nA\r\nB\r\n");
    ASSERT_TRUE(fake.FireTimer());
    EXPECT_EQ(Display(), "\r\n\r\nC\r\nD\r\n");
    EXPECT_TRUE(player.m_bFileOpen);
    EXPECT_EQ(PathBox(), path);

    fake.TakeLog();
    ASSERT_TRUE(fake.FireTimer());  // the short frame: STOP
    // With a file open, STOP clears the path box, then the display, then the path box again.
    const std::vector<std::string> stop = {
        "KillTimer 1",
        "SetWindowText 1001 ",
        "SetWindowText 1007 ",
        "SetWindowText 1001 ",
    };
    EXPECT_EQ(fake.TakeLog(), stop);
    EXPECT_FALSE(player.m_bPlaying);
    EXPECT_FALSE(player.m_bFileOpen);
    EXPECT_FALSE(player.m_file.IsOpen());
    EXPECT_EQ(player.m_nFrameLines, 2) << "the frame length outlives the file";
    EXPECT_EQ(Display(), "");
    EXPECT_EQ(PathBox(), "");
    EXPECT_FALSE(fake.FireTimer()) << "the timer is stopped";
}

TEST_F(PlayerTest, StepsPastTheEndChangeNothing) {
    // For frame length 1, a trailing separator with no body line is an incomplete frame.
    Open(Frame("--------", {"A"}) + Frame("--------", {"B"}) + "--------\n");
    player.OnStep();
    player.OnStep();
    EXPECT_EQ(Display(), "--------\r\nB\r\n");
    fake.TakeLog();
    // Unlike a tick, a step that finds no complete frame neither stops playback nor closes the
    // file.
    for (int i = 0; i < 3; ++i) {
        player.OnStep();
    }
    EXPECT_TRUE(fake.TakeLog().empty()) << "a step with no complete frame touches nothing";
    EXPECT_EQ(Display(), "--------\r\nB\r\n");
    EXPECT_TRUE(player.m_bFileOpen);
}

TEST_F(PlayerTest, ZeroByteEndsTheFileInsideAFrame) {
    // The 0x1A byte in the second frame cuts it after "C", so the tick stops instead of showing
    // it.
    Open(Frame("--------", {"A", "B"}) + "--------\nC\x1A" + "D\n--------\nE\nF\n");
    player.OnPlay();
    ASSERT_TRUE(fake.FireTimer());
    EXPECT_EQ(Display(), "\r\n\r\nA\r\nB\r\n");
    ASSERT_TRUE(fake.FireTimer());  // "C" then the end: the frame is cut
    EXPECT_FALSE(player.m_bPlaying);
    EXPECT_EQ(Display(), "");
}

TEST_F(PlayerTest, FrameOfMoreThanThirtyLinesShowsAllItsLines) {
    // 99 body lines is the largest frame length the header scan accepts.
    const std::string body = Lines("row", 99);
    Open("--------\n" + body + "--------\n" + body);
    ASSERT_EQ(player.m_nFrameLines, 99);
    player.OnStep();
    std::string expected = "--------\r\n";
    for (int i = 0; i < 99; ++i) expected += "row" + std::to_string(i) + "\r\n";
    EXPECT_EQ(Display(), expected);
    player.OnPlay();
    ASSERT_TRUE(fake.FireTimer());
    // substr(10) drops the separator line ("--------" plus CR LF is 10 bytes), leaving the body
    // behind the two empty lines.
    EXPECT_EQ(Display(), "\r\n\r\n" + expected.substr(10));
}

// A step during playback advances the same read position that ticks use, and the timer keeps
// running.
TEST_F(PlayerTest, StepDuringPlaybackTakesTheNextFrame) {
    Open(Frame("--------", {"A"}) + Frame("--------", {"B"}) + Frame("--------", {"C"}));
    player.OnPlay();
    ASSERT_TRUE(fake.FireTimer());
    player.OnStep();
    EXPECT_EQ(Display(), "--------\r\nB\r\n");
    ASSERT_TRUE(fake.FireTimer());
    EXPECT_EQ(Display(), "\r\n\r\nC\r\n");
}

// With no file, STOP skips the first path-box write seen when a file is open.
TEST_F(PlayerTest, WithNoPathAStepDoesNothingAndATickStops) {
    player.OnStep();
    EXPECT_TRUE(fake.TakeLog().empty());
    player.OnPlay();
    fake.TakeLog();
    ASSERT_TRUE(fake.FireTimer());
    const std::vector<std::string> stop = {"KillTimer 1", "SetWindowText 1007 ", "SetWindowText 1001 "};
    EXPECT_EQ(fake.TakeLog(), stop);
    EXPECT_FALSE(player.m_bPlaying);
}
