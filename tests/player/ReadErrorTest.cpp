// A read error (EIO, injected through the file layer's read seam) while the file plays, steps or
// is checked. During playback: one error box with the stop icon naming the file, the timer
// stopped first (as PAUSE stops it), m_bPlaying still set, file, path and display kept; PLAY
// then goes on with the frame the error interrupted. A box is never opened inside another.
// While the header is checked the error is caught where the file is opened: a quiet failed open.
#include "AlignedFrames.h"
#include "PlayToStop.h"
#include "PlayerExpectations.h"
#include "PlayerFixture.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int kFrames = 4;

int g_nFailNext = 0;
int g_nFailed = 0;

// The next g_nFailNext reads fail with EIO; then reading is normal.
ssize_t FailingRead(int fd, void* buf, std::size_t count) {
    if (g_nFailNext > 0) {
        --g_nFailNext;
        ++g_nFailed;
        errno = EIO;
        return -1;
    }
    return ::read(fd, buf, count);
}

// Aligned frames, so that the read a tick or a step needs goes to the descriptor (and the seam)
// instead of coming from bytes already buffered.
class ReadErrorTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        g_nFailNext = 0;
        g_nFailed = 0;
        CStdioFile::SetReadFunctionForTesting(&FailingRead);
        path = dir.Write("anim.txt", AlignedFrames('f', 1, kFrames));
        Choose(path);
        ASSERT_TRUE(player.m_bFileOpen);
        fake.TakeLog();
    }
    void TearDown() override {
        PlayerTest::TearDown();
        CStdioFile::SetReadFunctionForTesting(nullptr);
    }

    static void FailNextReads(int n) { g_nFailNext = n; }
    static int FailedReads() { return g_nFailed; }
    std::string Frame(int k) const { return TickText(FrameLines(AlignedFrame('f', k))); }
    std::string ErrorBox() const {
        return "MessageBox Erreur de lecture dans le fichier \xC2\xAB " + path +
               " \xC2\xBB. | zentrope-test | 0x10";
    }

    std::string path;
};

TEST_F(ReadErrorTest, DuringPlaybackShowsOneBoxStopsTheTimerAndPlayResumes) {
    player.OnPlay();
    ASSERT_TRUE(fake.FireTimer());
    ASSERT_EQ(Display(), Frame(1));

    FailNextReads(1);
    bool bTickWhileUp = true;
    fake.OnNextMessageBox([&] {
        EXPECT_FALSE(fake.IsTimerRunning()) << "the timer stops before the box shows";
        bTickWhileUp = fake.FireTimer();  // a tick asked for while the box is up
    });
    fake.TakeLog();
    EXPECT_TRUE(fake.FireTimer());
    EXPECT_EQ(FailedReads(), 1);
    EXPECT_FALSE(bTickWhileUp);
    EXPECT_EQ(fake.TakeLog(), (std::vector<std::string>{"KillTimer 1", ErrorBox()}));
    EXPECT_EQ(fake.MessageBoxesShown(), 1);
    EXPECT_FALSE(fake.IsTimerRunning());
    EXPECT_TRUE(player.m_bPlaying) << "stopped like PAUSE, not STOP";
    EXPECT_TRUE(player.m_bFileOpen);
    EXPECT_EQ(player.m_strPath.Str(), path);
    EXPECT_EQ(PathBox(), path);
    EXPECT_EQ(Display(), Frame(1));

    player.OnPlay();  // the failed read consumed nothing: frame 2 comes next
    EXPECT_EQ(PlayToStop(fake, IDC_FRAME_EDIT), (std::vector<std::string>{Frame(2), Frame(3), Frame(4)}));
    ExpectStoppedAndClosed(fake, player);
    EXPECT_EQ(fake.MessageBoxesShown(), 1);
}

TEST_F(ReadErrorTest, WhilePausedAStepShowsTheBoxAndASecondStepGoesOn) {
    player.OnPlay();
    ASSERT_TRUE(fake.FireTimer());
    player.OnPause();
    fake.TakeLog();

    FailNextReads(1);
    fake.Click(IDC_STEP);
    const std::vector<std::string> log = fake.TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), ErrorBox()), 1);
    EXPECT_EQ(fake.MessageBoxesShown(), 1);
    EXPECT_EQ(Display(), Frame(1)) << "the step that failed shows nothing new";
    EXPECT_FALSE(fake.IsTimerRunning());
    EXPECT_TRUE(player.m_bPlaying);

    fake.Click(IDC_STEP);
    EXPECT_EQ(Display(), StepText(FrameLines(AlignedFrame('f', 2))));
}

// A step fails while the timer runs (a step does not stop it); a tick delivered while that box
// is up fails too. Its error is dropped, not stacked: still one box, and that tick stopped the
// timer on its way out.
TEST_F(ReadErrorTest, AnErrorWhileTheErrorBoxIsUpAddsNoSecondBox) {
    player.OnPlay();
    ASSERT_TRUE(fake.FireTimer());

    FailNextReads(2);
    bool bTicked = false;
    fake.OnNextMessageBox([&] {
        EXPECT_TRUE(fake.IsTimerRunning());
        bTicked = fake.FireTimer();
    });
    fake.Click(IDC_STEP);
    EXPECT_TRUE(bTicked);
    EXPECT_EQ(FailedReads(), 2);
    EXPECT_EQ(fake.MessageBoxesShown(), 1);
    EXPECT_FALSE(fake.IsTimerRunning());
    EXPECT_TRUE(player.m_bPlaying);
    EXPECT_TRUE(player.m_bFileOpen);
    EXPECT_EQ(Display(), Frame(1));

    player.OnPlay();
    EXPECT_EQ(PlayToStop(fake, IDC_FRAME_EDIT), (std::vector<std::string>{Frame(2), Frame(3), Frame(4)}));
}

// The file is chosen again while it plays and its header check fails: no box and no beep, the
// path stays, the file is released, and the first tick runs STOP, which keeps the path.
TEST_F(ReadErrorTest, WhileTheHeaderIsCheckedLeavesAQuietFailedOpen) {
    player.OnPlay();
    FailNextReads(1);
    fake.TakeLog();
    Choose(path);
    EXPECT_EQ(FailedReads(), 1);
    {
        CStdioFile other;
        EXPECT_TRUE(other.Open(path, CStdioFile::modeRead)) << "the file was released";
    }
    ExpectFailedOpenThenStop(fake, player, path);
}

}  // namespace
