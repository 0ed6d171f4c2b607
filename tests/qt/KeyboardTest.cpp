// The keyboard of the main dialog: focus and tab order, the mnemonics reaching their handlers
// (every press, at once), and the ways the dialog ends.
#include "PlayerSession.h"

#include "TrackBar.h"

namespace {

// Three frames, each with a separator line and one line of text; the expectations below show a
// frame as its separator, its text and a trailing empty line.
const QByteArray kThreeFrames = "-------- t\nframe 1\n-------- t\nframe 2\n-------- t\nframe 3\n";

// Joins expected lines with the separator toPlainText uses, so a whole frame can be written line
// by line.
QString lines(const QStringList& shown) {
    return shown.join(u'\n');
}

}  // namespace

TEST(Keyboard, FocusStartsOnQuitAndTabFollowsTheTemplateOrder) {
    PlayerSession s;
    std::vector<int> visited;
    // The actions run inside the modal dialog; Escape at the end lets run() return.
    s.whenReady("the main dialog", [&] {
        visited.push_back(s.focusedId());
        // Nine Tabs from IDOK pass through the eight other controls and wrap back to IDOK, showing
        // that the cycle closes.
        for (int i = 0; i < 9; ++i) {
            pressKey(Qt::Key_Tab);
            visited.push_back(s.focusedId());
        }
        // Backtab from IDOK must land on the last control in the order, the frame display.
        pressKey(Qt::Key_Backtab);
        visited.push_back(s.focusedId());
        pressKey(Qt::Key_Escape);
    });
    EXPECT_EQ(s.run(), IDCANCEL);
    const std::vector<int> expected = {
        IDOK,     IDC_DELAY_SLIDER, IDC_PATH_EDIT,  IDC_PLAY, IDC_PAUSE,     IDC_STOP,
        IDC_STEP, IDC_BROWSE,       IDC_FRAME_EDIT, IDOK,     IDC_FRAME_EDIT};
    EXPECT_EQ(visited, expected);
}

TEST(Keyboard, MnemonicsReachTheirHandlersOnEveryPress) {
    PlayerSession s;
    const QString path = s.file("three.txt", kThreeFrames);
    s.browse(path);
    s.script.step(
        "the path shown", [&] { return s.mainDialogReady() && s.pathBox()->text() == path; },
        [&] {
            // Two presses in a row are two steps, and the focus follows the mnemonic.
            pressKey(Qt::Key_I, Qt::AltModifier);
            pressKey(Qt::Key_I, Qt::AltModifier);
            EXPECT_EQ(lines({"-------- t", "frame 2", ""}), s.display()->toPlainText());
            EXPECT_EQ(s.focusedId(), IDC_STEP);
            // Alt+P starts the timer, sets the playing flag and moves the focus to PLAY.
            pressKey(Qt::Key_P, Qt::AltModifier);
            EXPECT_TRUE(s.timerRunning());
            EXPECT_TRUE(s.dlg.m_bPlaying);
            EXPECT_EQ(s.focusedId(), IDC_PLAY);
            // Alt+A stops the timer but leaves m_bPlaying set, which is how a pause differs from a
            // stop.
            pressKey(Qt::Key_A, Qt::AltModifier);
            EXPECT_FALSE(s.timerRunning());
            EXPECT_TRUE(s.dlg.m_bPlaying) << "PAUSE keeps the playing flag";
            EXPECT_EQ(s.focusedId(), IDC_PAUSE);
            // Alt+S clears the playing flag, the path box and the display together.
            pressKey(Qt::Key_S, Qt::AltModifier);
            EXPECT_FALSE(s.dlg.m_bPlaying);
            EXPECT_TRUE(s.pathBox()->text().isEmpty());
            EXPECT_TRUE(s.display()->toPlainText().isEmpty());
            EXPECT_EQ(s.focusedId(), IDC_STOP);
            // Alt+Q is Quit's mnemonic and ends the dialog with IDOK, which is checked after run.
            pressKey(Qt::Key_Q, Qt::AltModifier);
        });
    EXPECT_EQ(s.run(), IDOK);
}

TEST(Keyboard, ALetterAloneIsAMnemonicWhereTheFocusTakesNoTypedCharacters) {
    PlayerSession s;
    const QString path = s.file("three.txt", kThreeFrames);
    s.browse(path);
    s.script.step(
        "the path shown", [&] { return s.mainDialogReady() && s.pathBox()->text() == path; },
        [&] {
            // On the slider and on a button, a letter is the mnemonic it is with Alt.
            s.window()->control(IDC_DELAY_SLIDER)->setFocus();
            pressKey(Qt::Key_I);
            EXPECT_EQ(lines({"-------- t", "frame 1", ""}), s.display()->toPlainText());
            EXPECT_EQ(s.focusedId(), IDC_STEP);
            pressKey(Qt::Key_I, Qt::ShiftModifier);  // a capital is the same letter
            EXPECT_EQ(lines({"-------- t", "frame 2", ""}), s.display()->toPlainText());

            // In the read-only path box a letter is refused, in the frame display typed.
            s.window()->control(IDC_PATH_EDIT)->setFocus();
            // The path box is read-only: P is neither typed into it nor taken as a mnemonic, so
            // playback stays off, the path stays and the focus stays.
            pressKey(Qt::Key_P);
            EXPECT_FALSE(s.dlg.m_bPlaying);
            EXPECT_EQ(s.pathBox()->text(), path);
            EXPECT_EQ(s.focusedId(), IDC_PATH_EDIT);
            s.display()->setFocus();
            // The frame display is editable, so P is typed into its text instead of starting
            // playback.
            pressKey(Qt::Key_P);
            EXPECT_FALSE(s.dlg.m_bPlaying);
            EXPECT_TRUE(s.display()->toPlainText().contains(u'p'))
                << s.display()->toPlainText().toStdString();
            EXPECT_EQ(s.focusedId(), IDC_FRAME_EDIT);

            // A letter no button has does nothing; then P plays, A pauses and Q quits.
            s.window()->control(IDC_STOP)->setFocus();
            // Z belongs to no button: the focus stays on STOP and nothing changes.
            pressKey(Qt::Key_Z);
            EXPECT_EQ(s.focusedId(), IDC_STOP);
            pressKey(Qt::Key_P);
            EXPECT_TRUE(s.timerRunning());
            EXPECT_EQ(s.focusedId(), IDC_PLAY);
            pressKey(Qt::Key_A);
            EXPECT_FALSE(s.timerRunning());
            EXPECT_TRUE(s.dlg.m_bPlaying);
            pressKey(Qt::Key_Q);
        });
    EXPECT_EQ(s.run(), IDOK);
}

namespace {

struct EndCase {
    const char* name;
    int focusId;  // the control that has the focus first
    // Performs the ending, given the shown dialog window.
    std::function<void(DialogWindow*)> end;
    // The result run() must return.
    INT_PTR result;
    bool readsBack;  // the path box is read back into m_strPath
};

// Rows print as their names in test listings.
void PrintTo(const EndCase& row, std::ostream* os) {
    *os << row.name;
}

class EndingTest : public ::testing::TestWithParam<EndCase> {};

}  // namespace

TEST_P(EndingTest, EndsThroughOkOrCancel) {
    const EndCase& c = GetParam();
    PlayerSession s;
    s.whenReady("the main dialog", [&] {
        // A text the player never put there: only reading the controls back brings it in.
        s.pathBox()->setText(QStringLiteral("typed"));
        s.window()->control(c.focusId)->setFocus();
        QTest::keyClicks(s.display(), QStringLiteral("xy"));
        // The focus is set again after typing, so the ending reaches the row's control.
        s.window()->control(c.focusId)->setFocus();
        c.end(s.window());
    });
    EXPECT_EQ(s.run(), c.result);
    // In every row, readsBack is true exactly when the result is IDOK: ending with OK reads the
    // controls back, while Cancel leaves m_strPath as it was.
    EXPECT_EQ(s.dlg.m_strPath == "typed", c.readsBack) << s.dlg.m_strPath.Str();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndingTest,
    ::testing::Values(EndCase{"AltQ", IDC_FRAME_EDIT,
                              [](DialogWindow*) { pressKey(Qt::Key_Q, Qt::AltModifier); }, IDOK, true},
                      EndCase{"EnterInFrameDisplay", IDC_FRAME_EDIT,
                              [](DialogWindow*) { pressKey(Qt::Key_Return); }, IDOK, true},
                      EndCase{"EnterInPathBox", IDC_PATH_EDIT, [](DialogWindow*) { pressKey(Qt::Key_Enter); },
                              IDOK, true},
                      EndCase{"EnterOnSlider", IDC_DELAY_SLIDER,
                              [](DialogWindow*) { pressKey(Qt::Key_Return); }, IDOK, true},
                      EndCase{"EnterOnPlayPressesPlayNotQuit", IDC_PLAY,
                              [](DialogWindow*) {
                                  pressKey(Qt::Key_Return);  // PLAY: the focused button is the default one
                                  // Return has only pressed PLAY, so Escape is what ends the
                                  // dialog, with IDCANCEL and no reading back.
                                  pressKey(Qt::Key_Escape);
                              },
                              IDCANCEL, false},
                      EndCase{"EscapeInFrameDisplay", IDC_FRAME_EDIT,
                              [](DialogWindow*) { pressKey(Qt::Key_Escape); }, IDCANCEL, false},
                      EndCase{"CloseBox", IDOK, [](DialogWindow* w) { w->close(); }, IDCANCEL, false}),
    [](const auto& row) { return std::string(row.param.name); });

// Plain Return in the display ends the dialog with IDOK rather than inserting a newline; the text
// is captured in finished, while the display still holds it.
TEST(Keyboard, EnterInTheFrameDisplayNeverBreaksALine) {
    PlayerSession s;
    QString shownAtEnd;
    s.whenReady("the main dialog", [&] {
        s.display()->setFocus();
        QTest::keyClicks(s.display(), QStringLiteral("ab"));
        // Connected before Return is pressed, because finished is emitted during that press.
        QObject::connect(s.window(), &QDialog::finished, [&] { shownAtEnd = s.display()->toPlainText(); });
        pressKey(Qt::Key_Return);
    });
    EXPECT_EQ(s.run(), IDOK);
    EXPECT_EQ(shownAtEnd, QStringLiteral("ab"));
}

TEST(Keyboard, CtrlEnterInTheFrameDisplayBreaksALineAndEnterStillEnds) {
    PlayerSession s;
    QString shownAtEnd;
    s.whenReady("the main dialog", [&] {
        s.display()->setFocus();
        QTest::keyClicks(s.display(), QStringLiteral("ab"));
        // Ctrl+Return is the one way to break a line in the display; the plain Return that follows
        // still ends the dialog, leaving "ab\nc".
        pressKey(Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(s.display(), QStringLiteral("c"));
        QObject::connect(s.window(), &QDialog::finished, [&] { shownAtEnd = s.display()->toPlainText(); });
        pressKey(Qt::Key_Return);
    });
    EXPECT_EQ(s.run(), IDOK);
    EXPECT_EQ(shownAtEnd, QStringLiteral("ab\nc"));
}
