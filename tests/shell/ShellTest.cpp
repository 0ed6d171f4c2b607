// The window half of the main dialog on the fake: start-up, its routing table, OK and Cancel,
// the system menu and the About box, painting while minimised, the help command and the
// application.
#include "CAnimApp.h"
#include "CAnimDlg.h"
#include "FakeWindowSystem.h"
#include "TempFiles.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each test gets a temporary folder, a fake window system titled "zentrope" and a dialog on that
// fake. Members are built in the order declared, so the fake exists before the dialog that is
// given it. The dialog is destroyed after every test.
class ShellTest : public ::testing::Test {
protected:
    void TearDown() override { dlg.DestroyWindow(); }
    // Chooses a file of three one-line frames through the "..." button.
    void ChooseThreeFrames() {
        // The answer is set before the click: clicking "..." opens a file dialog, and the fake
        // gives it this path. Three frames: separator, A; separator, B; separator, C.
        fake.OnNextFileDialog(CString(dir.Write("a.txt", "--------\nA\n--------\nB\n--------\nC\n")));
        fake.Click(IDC_BROWSE);
    }
    // True when any entry of the fake's log equals entry exactly, wherever it appears.
    bool Logged(const std::string& entry) const {
        const auto& log = fake.Log();
        return std::find(log.begin(), log.end(), entry) != log.end();
    }

    TempDir dir;
    FakeWindowSystem fake{ZentropeResources(), "zentrope"};
    CAnimDlg dlg{fake};
};

TEST_F(ShellTest, InitDialogSetsUpInOrder) {
    ASSERT_TRUE(dlg.Create());
    // The calls the dialog's start-up makes, in order: icons, a slider range of 10 to 500 set at
    // 30, a font set on the frame box, dropping enabled, then focus on the first tab stop.
    const std::vector<std::string> expected = {
        "CreateDialog 102",
        "SetWindowText 1001 ",  // data exchange writes the empty path
        "WM_SETICON big",
        "WM_SETICON small",
        "TBM_SETRANGEMAX 500",
        "TBM_SETRANGEMIN 10",
        "TBM_SETPOS 30 redraw",
        "CreateFont -18 Lucida Console",
        "WM_SETFONT 1007 redraw",
        "DragAcceptFiles 1",
        "Focus 1",  // the first tab stop, "&Quitter"
    };
    EXPECT_EQ(fake.Log(), expected);
    EXPECT_EQ(fake.SystemMenuItems(), (std::vector<std::string>{"-", "0x10 &A propos de zentrope..."}));
    EXPECT_EQ(fake.SliderPos(), 30);
    EXPECT_EQ(fake.Text(IDC_FRAME_EDIT), "");
    EXPECT_EQ(fake.Text(IDC_PATH_EDIT), "");
}

TEST_F(ShellTest, FontHeightFollowsTheScreenResolution) {
    struct Case {
        int dpi;
        LONG height;
    };
    // Each case builds its own fake and dialog, so the dpi is set before Create chooses the font;
    // 101 dpi is a case between the common resolutions.
    for (const Case c : {Case{96, -18}, Case{120, -23}, Case{144, -28}, Case{72, -14}, Case{101, -19}}) {
        SCOPED_TRACE(c.dpi);
        FakeWindowSystem ws(ZentropeResources());
        ws.SetDpi(c.dpi);
        CAnimDlg d(ws);
        ASSERT_TRUE(d.Create());
        ASSERT_TRUE(ws.LastFont().has_value());
        EXPECT_EQ(ws.LastFont()->lfHeight, c.height);
        EXPECT_EQ(ws.LastFont()->lfFaceName, "Lucida Console");
        d.DestroyWindow();
    }
}

// The handlers are reached in an order each needs: a file is chosen before step and play, play
// comes before pause and the slider, and stop comes last.
TEST_F(ShellTest, RoutingTableReachesEveryHandler) {
    ASSERT_TRUE(dlg.Create());

    ChooseThreeFrames();  // "..."
    EXPECT_TRUE(dlg.m_bFileOpen);
    EXPECT_EQ(fake.Text(IDC_PATH_EDIT).Str(), dir.Join("a.txt"));

    fake.Click(IDC_STEP);
    // A step shows the whole frame, separator included, with each line ending in CR LF.
    EXPECT_EQ(fake.Text(IDC_FRAME_EDIT), "--------\r\nA\r\n");

    fake.Click(IDC_PLAY);
    EXPECT_TRUE(fake.IsTimerRunning());
    ASSERT_TRUE(fake.FireTimer());  // WM_TIMER
    // A tick shows two empty lines and then the frame's body, here the next frame, B, since the
    // step had shown A.
    EXPECT_EQ(fake.Text(IDC_FRAME_EDIT), "\r\n\r\nB\r\n");

    fake.Click(IDC_PAUSE);
    EXPECT_FALSE(fake.IsTimerRunning());
    // Pause stops the timer but leaves m_bPlaying set; only stop clears it, together with the open
    // file.
    EXPECT_TRUE(dlg.m_bPlaying);

    fake.ReleaseSlider(250);  // WM_NOTIFY NM_RELEASEDCAPTURE
    EXPECT_EQ(dlg.m_nDelay, 250u);
    // The slider's delay reaches the timer period even while paused.
    EXPECT_EQ(fake.TimerPeriod(), 250u);

    fake.Click(IDC_STOP);
    EXPECT_FALSE(dlg.m_bPlaying);
    EXPECT_FALSE(dlg.m_bFileOpen);

    // The log is emptied first, so the next check sees only what the click on the label produced;
    // 0x111 is WM_COMMAND.
    fake.TakeLog();
    fake.Click(IDC_DELAY_LABEL);  // no handler: the command goes to the default handling
    EXPECT_EQ(fake.TakeLog(), (std::vector<std::string>{"DefWindowProc 0x111"}));
}

TEST_F(ShellTest, OkReadsThePathBoxBackAndEndsWithIdok) {
    ASSERT_TRUE(dlg.Create());
    // Text put straight into the path box reaches m_strPath only when OK reads the controls back.
    fake.SetWindowText(dlg.GetDlgItem(IDC_PATH_EDIT), "typed");
    fake.TakeLog();
    fake.Click(IDOK);
    EXPECT_EQ(dlg.m_strPath, "typed");
    EXPECT_EQ(fake.TakeLog(), (std::vector<std::string>{"EndDialog 1"}));
}

TEST_F(ShellTest, CancelAndCloseEndWithIdcancelWithoutReadingBack) {
    // Escape and the close command both end the dialog with IDCANCEL (2), and the text typed into
    // the path box is not copied to m_strPath.
    for (const bool viaClose : {false, true}) {
        SCOPED_TRACE(viaClose ? "close command" : "Escape");
        FakeWindowSystem ws(ZentropeResources());
        CAnimDlg d(ws);
        ASSERT_TRUE(d.Create());
        ws.SetWindowText(d.GetDlgItem(IDC_PATH_EDIT), "typed");
        if (viaClose) {
            ws.SendSysCommand(SC_CLOSE);
        } else {
            ws.Click(IDCANCEL);
        }
        EXPECT_EQ(ws.Log().back(), "EndDialog 2");
        EXPECT_TRUE(d.m_strPath.IsEmpty());
        d.DestroyWindow();
    }
}

TEST_F(ShellTest, AboutBoxFromTheSystemMenuWhilePlaybackGoesOn) {
    ASSERT_TRUE(dlg.Create());
    ChooseThreeFrames();
    fake.Click(IDC_PLAY);
    bool ticked = false;
    // Runs inside the About box's modal loop: it checks the box is shown, fires the main dialog's
    // timer while the box is up, then closes the box with OK.
    fake.OnNextModalLoop([&](HWND hwnd) {
        EXPECT_EQ(fake.GetDlgCtrlID(hwnd), static_cast<int>(IDD_ABOUT));
        EXPECT_EQ(fake.GetWindowText(hwnd), "A propos de Zentrope...");
        EXPECT_EQ(fake.Text(IDC_CREDITS).IsEmpty(), false);
        ticked = fake.FireTimer();
        fake.Click(IDOK);
    });
    fake.TakeLog();
    // The extra low bits set here still open the About box.
    fake.SendSysCommand(IDM_ABOUT | 0x000F);  // the low four bits are not looked at
    EXPECT_TRUE(ticked);
    // The tick fired inside the About box showed the first frame, A, so playback went on while the
    // box was open.
    EXPECT_EQ(fake.Text(IDC_FRAME_EDIT), "\r\n\r\nA\r\n");
    EXPECT_TRUE(Logged("CreateDialog 100"));
    EXPECT_TRUE(Logged("DestroyWindow 100"));
    // Once the box is gone, the main dialog is the top dialog again.
    EXPECT_EQ(fake.TopDialog(), dlg.GetSafeHwnd());
}

TEST_F(ShellTest, OtherSystemCommandsGoToTheDefaultHandling) {
    ASSERT_TRUE(dlg.Create());
    fake.TakeLog();
    fake.SendSysCommand(SC_MOVE);
    // SC_MOVE (0xf010) is passed on to the default handling untouched.
    EXPECT_EQ(fake.TakeLog(), (std::vector<std::string>{"DefWindowProc WM_SYSCOMMAND 0xf010"}));
}

TEST_F(ShellTest, MinimisedPaintDrawsTheIconCentred) {
    struct Case {
        LONG cx, cy;
        // The expected corner fits (size - 31) / 2 with C++ integer division, which truncates
        // toward zero: 100 gives 34, 0 gives -15 and not -16.
        int x, y;  // signed division that drops the remainder
    };
    const Case cases[] = {{100, 60, 34, 14}, {33, 32, 1, 0}, {31, 31, 0, 0}, {0, 0, -15, -15}, {1, 5, -15, -13}};
    ASSERT_TRUE(dlg.Create());
    fake.SetIconic(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy));
        fake.SetClientSize(c.cx, c.cy);
        fake.TakeLog();
        dlg.SendMessage(WM_PAINT);
        // While minimised, a paint begins, lets the default handling erase the icon background
        // (0x27), draws the icon at the corner and ends the paint.
        const std::vector<std::string> expected = {
            "BeginPaint", "DefWindowProc 0x27",
            "DrawIcon " + std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(IDI_APP),
            "EndPaint"};
        EXPECT_EQ(fake.TakeLog(), expected);
    }
    fake.SetIconic(false);
    dlg.SendMessage(WM_PAINT);
    // Not minimised, WM_PAINT (0xf) goes only to the default handling.
    EXPECT_EQ(fake.TakeLog(), (std::vector<std::string>{"DefWindowProc 0xf"}));
    // The drag icon answer is the value the fake gives for the icon IDI_APP.
    EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), static_cast<LRESULT>(IDI_APP));
}

// Run shows the dialog modally exactly once and returns 0 after OK. It destroys the dialog last
// and leaves m_pMainWnd null.
TEST(AppTest, RunsTheDialogModallyAndEndsWithIt) {
    CAnimApp app;
    FakeWindowSystem fake(ZentropeResources(), "zentrope");
    fake.OnNextModalLoop([&](HWND) { fake.Click(IDOK); });
    EXPECT_EQ(app.Run(fake), 0);
    const auto& log = fake.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "RunModalLoop 102"), 1);
    EXPECT_EQ(log.back(), "DestroyWindow 102");
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST(AppTest, TheFileItWasHandedOpensOnceTheDialogShowsAsIfChosen) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        bool opens;       // a good animation stays open
        bool badAnimBox;  // the header check's box comes up
        bool pathKept;    // the path box shows the file afterwards
    };
    // A header with no separator brings up the bad-file box. A file with one frame only opens
    // nothing, shows no box, and leaves the path box empty.
    const Case cases[] = {
        {"good", "--------\nA\n--------\nB\n", true, false, true},
        {"bad header", "no separator\n", false, true, false},
        {"no repeat", "--------\nA\n", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(std::string(c.name) + ".txt", c.content);
        CAnimApp app;
        app.m_strFileToOpen = CString(path);
        FakeWindowSystem fake(ZentropeResources(), "zentrope");
        bool wasOpen = false;
        CString shownPath;
        // Runs once the dialog shows, after the posted message has been handled, so it sees the
        // state the file left.
        fake.OnNextModalLoop([&](HWND) {
            wasOpen = static_cast<CAnimDlg*>(app.m_pMainWnd)->m_bFileOpen != FALSE;
            shownPath = fake.Text(IDC_PATH_EDIT);
            EXPECT_FALSE(fake.IsTimerRunning()) << "nothing plays until PLAY";
            fake.Click(IDOK);
        });
        app.Run(fake);
        const auto& log = fake.Log();
        // 0x8001 is WM_APP + 1. It is posted during the dialog's start-up and comes before the
        // modal loop in the log, so it is handled once the dialog is shown.
        const auto posted = std::find(log.begin(), log.end(), "PostMessage 102 0x8001");
        const auto shown = std::find(log.begin(), log.end(), "RunModalLoop 102");
        ASSERT_NE(posted, log.end()) << "posted from the dialog's start";
        EXPECT_LT(posted, shown) << "posted before the dialog shows, handled after";
        EXPECT_EQ(wasOpen, c.opens);
        EXPECT_EQ(shownPath.Str(), c.pathKept ? path : "") << "the path box as after \"...\"";
        EXPECT_EQ(std::count(log.begin(), log.end(), "MessageBox Bad Anim File | zentrope | 0x0"),
                  c.badAnimBox ? 1 : 0);
        // The file opened without a file dialog, since it came from m_strFileToOpen.
        EXPECT_EQ(std::find(log.begin(), log.end(), "FileDialog"), log.end());
    }
}

TEST(AppTest, WithoutAFileNothingIsPosted) {
    CAnimApp app;
    FakeWindowSystem fake(ZentropeResources(), "zentrope");
    fake.OnNextModalLoop([&](HWND) { fake.Click(IDOK); });
    app.Run(fake);
    // rfind with a start of 0 only matches at the beginning, so this tests for the prefix.
    for (const std::string& e : fake.Log()) EXPECT_EQ(e.rfind("PostMessage", 0), std::string::npos) << e;
}

TEST_F(ShellTest, OneDroppedFileOpensAsIfChosenAndSeveralAreRefused) {
    ASSERT_TRUE(dlg.Create());
    const std::string a = dir.Write("a.txt", "--------\nA\n--------\nB\n");
    const std::string b = dir.Write("b.txt", "--------\nX\n--------\nY\n");

    // Dropping two files opens neither and leaves the path box empty; an empty drop changes
    // nothing either.
    ASSERT_TRUE(fake.DropFiles({CString(a), CString(b)}));
    EXPECT_FALSE(dlg.m_bFileOpen) << "two files: neither opens";
    EXPECT_EQ(fake.Text(IDC_PATH_EDIT), "");
    ASSERT_TRUE(fake.DropFiles({}));
    EXPECT_FALSE(dlg.m_bFileOpen);

    ASSERT_TRUE(fake.DropFiles({CString(a)}));
    EXPECT_TRUE(dlg.m_bFileOpen);
    EXPECT_EQ(fake.Text(IDC_PATH_EDIT).Str(), a);
    EXPECT_FALSE(fake.IsTimerRunning());

    // While playing, a drop changes the file as "..." does, and playback goes on with it.
    fake.Click(IDC_PLAY);
    // Dropping a file while playing switches to it; the next tick shows the first frame of b, X.
    ASSERT_TRUE(fake.DropFiles({CString(b)}));
    EXPECT_EQ(fake.Text(IDC_PATH_EDIT).Str(), b);
    ASSERT_TRUE(fake.FireTimer());
    EXPECT_EQ(fake.Text(IDC_FRAME_EDIT), "\r\n\r\nX\r\n");
}

TEST(AppTest, HelpCommandInEitherDialogReportsThatHelpCannotStart) {
    CAnimApp app;
    FakeWindowSystem fake(ZentropeResources(), "lecteur");
    fake.OnNextModalLoop([&](HWND) {
        fake.Click(ID_HELP);
        // The main dialog's help is pressed first. A second callback is armed for the About box's
        // loop before the About box opens, so help is pressed there too. Each press tries WinHelp
        // with its own context number and then shows the failure box.
        fake.OnNextModalLoop([&](HWND) { fake.Click(ID_HELP); });
        fake.SendSysCommand(IDM_ABOUT);
    });
    app.Run(fake);
    std::vector<std::string> help;
    for (const std::string& e : fake.Log()) {
        if (e.rfind("WinHelp", 0) == 0 || e.rfind("MessageBox", 0) == 0) help.push_back(e);
    }
    const std::vector<std::string> expected = {
        "WinHelp lecteur.HLP 0x20066",
        "MessageBox Le démarrage de l'aide a échoué. | lecteur | 0x30",
        "WinHelp lecteur.HLP 0x20064",
        "MessageBox Le démarrage de l'aide a échoué. | lecteur | 0x30",
    };
    EXPECT_EQ(help, expected);
}

TEST(AppTest, BadFileBoxIsCaptionedWithTheProgramFileName) {
    TempDir dir;
    const std::string path = dir.Write("bad.txt", "pas d'animation\n");
    // The bad-file box is captioned with whatever program name the fake is given.
    for (const char* title : {"zentrope", "autre-nom"}) {
        SCOPED_TRACE(title);
        FakeWindowSystem fake(ZentropeResources(), title);
        CAnimDlg d(fake);
        ASSERT_TRUE(d.Create());
        fake.OnNextFileDialog(CString(path));
        fake.Click(IDC_BROWSE);
        const auto& log = fake.Log();
        EXPECT_NE(std::find(log.begin(), log.end(), std::string("MessageBox Bad Anim File | ") + title + " | 0x0"),
                  log.end());
        d.DestroyWindow();
    }
}

}  // namespace
