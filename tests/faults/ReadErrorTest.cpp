// A read error (EIO, injected through the file layer's read seam) while the file plays, steps or
// is checked. During playback: one error box with the stop icon naming the file, the timer
// stopped first (as PAUSE stops it), m_bPlaying still set, file, path and display kept; PLAY
// then goes on with the frame the error interrupted. A box is never opened inside another.
#include "FaultFixture.h"

namespace {

constexpr int kFrames = 4;

class ReadErrorTest : public FaultTest {
protected:
    void SetUp() override {
        FaultTest::SetUp();
        path = dir.Write("anim.txt", AlignedFrames('f', 1, kFrames));
        Choose(path);
        ASSERT_TRUE(dlg.m_bFileOpen);
        fake.TakeLog();
    }
    std::string Frame(int k) const { return TickText(FrameLines(AlignedFrame('f', k))); }
    std::string ErrorBox() const {
        return "MessageBox Erreur de lecture dans le fichier \xC2\xAB " + path + " \xC2\xBB. | zentrope | 0x10";
    }

    std::string path;
};

TEST_F(ReadErrorTest, DuringPlaybackShowsOneBoxStopsTheTimerAndPlayResumes) {
    fake.Click(IDC_PLAY);
    ASSERT_TRUE(fake.FireTimer());
    ASSERT_EQ(Display(), Frame(1));

    FailNextReads(1);
    bool bTickWhileUp = true;
    fake.OnNextMessageBox([&] {
        EXPECT_FALSE(fake.IsTimerRunning()) << "the timer stops before the box shows";
        bTickWhileUp = fake.FireTimer();  // a tick asked for while the box is up
    });
    fake.FireTimer();
    EXPECT_EQ(FailedReads(), 1);
    EXPECT_FALSE(bTickWhileUp);
    EXPECT_EQ(LogEntries("MessageBox"), std::vector<std::string>{ErrorBox()});
    EXPECT_FALSE(fake.IsTimerRunning());
    EXPECT_TRUE(dlg.m_bPlaying);
    EXPECT_TRUE(dlg.m_bFileOpen);
    EXPECT_EQ(dlg.m_strPath.Str(), path);
    EXPECT_EQ(PathBox(), path);
    EXPECT_EQ(Display(), Frame(1));

    fake.Click(IDC_PLAY);  // the failed read consumed nothing: frame 2 comes next
    EXPECT_EQ(PlayToStop(), (std::vector<std::string>{Frame(2), Frame(3), Frame(4)}));
    ExpectStoppedAndClosed();
    EXPECT_EQ(fake.MessageBoxesShown(), 1);
}

TEST_F(ReadErrorTest, WhilePausedAStepShowsTheBoxAndASecondStepGoesOn) {
    fake.Click(IDC_PLAY);
    ASSERT_TRUE(fake.FireTimer());
    fake.Click(IDC_PAUSE);

    FailNextReads(1);
    fake.Click(IDC_STEP);
    EXPECT_EQ(LogEntries("MessageBox"), std::vector<std::string>{ErrorBox()});
    EXPECT_EQ(Display(), Frame(1)) << "the step that failed shows nothing new";
    EXPECT_FALSE(fake.IsTimerRunning());
    EXPECT_TRUE(dlg.m_bPlaying);

    fake.Click(IDC_STEP);
    EXPECT_EQ(Display(), StepText(FrameLines(AlignedFrame('f', 2))));
}

// A step fails while the timer runs (a step does not stop it); a tick delivered while that box
// is up fails too. Its error is dropped, not stacked: still one box, and that tick stopped the
// timer on its way out.
TEST_F(ReadErrorTest, AnErrorWhileTheErrorBoxIsUpAddsNoSecondBox) {
    fake.Click(IDC_PLAY);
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
    EXPECT_TRUE(dlg.m_bPlaying);
    EXPECT_TRUE(dlg.m_bFileOpen);
    EXPECT_EQ(Display(), Frame(1));

    fake.Click(IDC_PLAY);
    EXPECT_EQ(PlayToStop(), (std::vector<std::string>{Frame(2), Frame(3), Frame(4)}));
}

// While the header is checked the error is caught where the file is opened: quiet, path kept.
TEST_F(ReadErrorTest, WhileTheHeaderIsCheckedLeavesAQuietFailedOpen) {
    fake.Click(IDC_PLAY);
    FailNextReads(1);
    Choose(path);
    EXPECT_EQ(FailedReads(), 1);
    ExpectFailedOpenThenStop(path);
}

}  // namespace
