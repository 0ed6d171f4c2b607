// PLAY, PAUSE, STOP, the delay slider, the file dialog and the window's end.
#include "PlayerFixture.h"

#include <sys/stat.h>

namespace {
// Three frames of one body line each, so the frame length is 1.
const std::string kThreeFrames = "--------\nA\n--------\nB\n--------\nC\n";
}

TEST_F(PlayerTest, FreshPlayerState) {
    // Built on the shared fake without Create, this object shows only the constructor's defaults.
    CPlayerOnFake fresh(fake);
    EXPECT_TRUE(fresh.m_strPath.IsEmpty());
    EXPECT_FALSE(fresh.m_bFileOpen);
    EXPECT_FALSE(fresh.m_file.IsOpen());
    EXPECT_EQ(fresh.m_nFrameLines, -1);
    EXPECT_FALSE(fresh.m_bPlaying);
    EXPECT_EQ(fresh.m_nDelay, 30u);
    EXPECT_EQ(fresh.m_hIcon, static_cast<HICON>(IDI_APP)) << "the program's own icon";
}

// PLAY needs no file. A second PLAY logs another SetTimer with the same id 1 and no KillTimer
// before it.
TEST_F(PlayerTest, PlayStartsTheTimerAtTheDelayAndRestartsIt) {
    player.OnPlay();
    EXPECT_TRUE(player.m_bPlaying);
    EXPECT_EQ(fake.TimerPeriod(), 30u);
    player.OnPlay();
    EXPECT_EQ(fake.TakeLog(), (std::vector<std::string>{"SetTimer 1 30", "SetTimer 1 30"}));
}

// PAUSE kills the timer but leaves m_bPlaying set, so no tick arrives. PLAY then shows B, the
// frame after the last one displayed.
TEST_F(PlayerTest, PauseThenPlayResumesAfterTheLastFrameShown) {
    Open(kThreeFrames);
    player.OnPlay();
    ASSERT_TRUE(fake.FireTimer());
    player.OnPause();
    EXPECT_FALSE(fake.IsTimerRunning());
    EXPECT_TRUE(player.m_bPlaying);
    EXPECT_FALSE(fake.FireTimer());
    EXPECT_EQ(Display(), "\r\n\r\nA\r\n");
    player.OnPlay();
    ASSERT_TRUE(fake.FireTimer());
    EXPECT_EQ(Display(), "\r\n\r\nB\r\n");
}

TEST_F(PlayerTest, PauseWhenStoppedChangesNothing) {
    player.OnPause();
    EXPECT_FALSE(player.m_bPlaying);
    EXPECT_FALSE(fake.IsTimerRunning());
}

// Each case reopens the file. The loop's tail stops playback and puts the delay back to 30, so
// every case starts from the same state.
TEST_F(PlayerTest, SliderReleaseRestartsTheTimerOnlyWhenPlayingOrPaused) {
    struct Case {
        const char* name;
        bool play, pause;
        bool running;  // afterwards
    };
    const Case cases[] = {
        {"stopped: only the delay changes", false, false, false},
        {"playing: restarted at the new delay", true, false, true},
        {"paused: playback resumes at the new delay", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(kThreeFrames);
        if (c.play) player.OnPlay();
        if (c.pause) player.OnPause();
        fake.TakeLog();
        // Releasing the slider reads the new delay. Only a running or paused player gets a
        // KillTimer and SetTimer, because PAUSE left m_bPlaying set.
        fake.ReleaseSlider(120);
        EXPECT_EQ(player.m_nDelay, 120u);
        EXPECT_EQ(fake.IsTimerRunning(), c.running);
        const std::vector<std::string> restart = {"KillTimer 1", "SetTimer 1 120"};
        EXPECT_EQ(fake.TakeLog(), c.running ? restart : std::vector<std::string>{});
        player.OnStop();
        player.OnPlay();
        EXPECT_EQ(fake.TimerPeriod(), 120u) << "PLAY uses the delay last released";
        player.OnStop();
        fake.ReleaseSlider(30);
    }
}

// Moving the slider position alone leaves m_nDelay at 30; only the release notification reads it.
TEST_F(PlayerTest, SliderMovedByKeysChangesNoDelay) {
    fake.SetSliderPos(400);
    EXPECT_EQ(player.m_nDelay, 30u);
    fake.ReleaseSlider(fake.SliderPos());
    EXPECT_EQ(player.m_nDelay, 400u);
}

// Without a file STOP logs three calls. With one, an extra path-box clear comes before the display
// clear, and m_nFrameLines keeps its value.
TEST_F(PlayerTest, StopSequenceWithAndWithoutAFile) {
    player.OnPlay();
    fake.TakeLog();
    player.OnStop();
    EXPECT_EQ(fake.TakeLog(),
              (std::vector<std::string>{"KillTimer 1", "SetWindowText 1007 ", "SetWindowText 1001 "}));

    Open(kThreeFrames);
    player.OnPlay();
    fake.TakeLog();
    player.OnStop();
    EXPECT_EQ(fake.TakeLog(), (std::vector<std::string>{"KillTimer 1", "SetWindowText 1001 ",
                                                        "SetWindowText 1007 ", "SetWindowText 1001 "}));
    EXPECT_FALSE(player.m_bPlaying);
    EXPECT_FALSE(player.m_bFileOpen);
    EXPECT_EQ(player.m_nFrameLines, 1) << "STOP leaves the frame length";
}

TEST_F(PlayerTest, FileDialogIsAskedForTextFiles) {
    // A cancelled dialog still records the parameters the player asked with.
    fake.OnNextFileDialog(std::nullopt);
    player.OnBrowse();
    const OPENFILEPARAMS& p = fake.LastFileDialog();
    ASSERT_EQ(p.filters.size(), 1u);
    EXPECT_EQ(p.filters[0].label, "Fichiers txt(*.txt)");
    EXPECT_EQ(p.filters[0].pattern, "*.txt");
    EXPECT_EQ(p.initialName, "*.txt");
    EXPECT_EQ(p.defaultExt, "");
    EXPECT_EQ(p.flags, 0x1004u);
    EXPECT_EQ(p.hwndOwner, player.GetSafeHwnd());
}

// Cancelling logs only the dialog: the path, the open file, the timer and the display are all
// untouched.
TEST_F(PlayerTest, CancelledFileDialogChangesNothing) {
    const std::string path = Open(kThreeFrames);
    player.OnPlay();
    ASSERT_TRUE(fake.FireTimer());
    fake.OnNextFileDialog(std::nullopt);
    fake.TakeLog();
    player.OnBrowse();
    EXPECT_EQ(fake.TakeLog(), (std::vector<std::string>{"FileDialog"}));
    EXPECT_EQ(player.m_strPath.Str(), path);
    EXPECT_TRUE(player.m_bFileOpen);
    EXPECT_TRUE(fake.IsTimerRunning());
    EXPECT_EQ(Display(), "\r\n\r\nA\r\n");
}

// The callback fires a tick while the dialog is up, so the old file advances to B. After the new
// file is chosen, the next tick starts it at its first frame.
TEST_F(PlayerTest, NewFileWhilePlayingPlaysFromItsFirstFrame) {
    Open(kThreeFrames, "first.txt");
    player.OnPlay();
    ASSERT_TRUE(fake.FireTimer());
    // Ticks go on while the file dialog is up: the old file plays on behind it.
    fake.OnNextFileDialog(CString(dir.Write("second.txt", "--------\n1\n--------\n2\n")),
                          [&] { EXPECT_TRUE(fake.FireTimer()); });
    player.OnBrowse();
    EXPECT_EQ(Display(), "\r\n\r\nB\r\n");
    ASSERT_TRUE(fake.FireTimer());
    EXPECT_EQ(Display(), "\r\n\r\n1\r\n");
}

// A rejected file does not kill the timer itself; the next tick finds no open file and stops
// playback.
TEST_F(PlayerTest, RejectedFileWhilePlayingStopsAtTheNextTick) {
    Open(kThreeFrames, "first.txt");
    player.OnPlay();
    Open("--------\nno repeat\n", "second.txt");
    EXPECT_TRUE(fake.IsTimerRunning());
    ASSERT_TRUE(fake.FireTimer());
    EXPECT_FALSE(player.m_bPlaying);
    EXPECT_FALSE(fake.IsTimerRunning());
}

// A failed open while another file plays: that file is closed, the frame length it left stays
// (the header of the new path was never scanned), and the next tick stops with the path kept.
TEST_F(PlayerTest, FailedOpenWhilePlayingStopsAtTheNextTick) {
    Open("--------\nA\nB\n--------\nC\nD\n");
    player.OnPlay();
    ASSERT_TRUE(fake.FireTimer());
    ASSERT_EQ(Display(), "\r\n\r\nA\r\nB\r\n");

    const std::string folder = dir.Path() + "/folder.txt";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    Choose(folder);
    EXPECT_FALSE(player.m_bFileOpen);
    EXPECT_FALSE(player.m_file.IsOpen());
    EXPECT_EQ(player.m_nFrameLines, 2);
    EXPECT_EQ(PathBox(), folder);
    EXPECT_TRUE(fake.IsTimerRunning());

    // The stopping tick empties the display but keeps the failed path in the path box.
    ASSERT_TRUE(fake.FireTimer());
    EXPECT_FALSE(fake.IsTimerRunning());
    EXPECT_FALSE(player.m_bPlaying);
    EXPECT_EQ(PathBox(), folder);
    EXPECT_EQ(Display(), "");
}

// Destroying the window closes the file, empties the path and releases the file so another opener
// can read it.
TEST_F(PlayerTest, DestroyingTheWindowClosesTheFile) {
    const std::string path = Open(kThreeFrames);
    player.OnPlay();
    player.DestroyWindow();
    EXPECT_FALSE(player.m_file.IsOpen());
    EXPECT_FALSE(player.m_bFileOpen);
    EXPECT_TRUE(player.m_strPath.IsEmpty());
    CStdioFile other;
    EXPECT_TRUE(other.Open(path, CStdioFile::modeRead));
}
