// Playback with the real timer and real modal loops: a file played to its end, and a bad file
// chosen while playback runs, whose warning box sees playback stop behind it.
#include "PlayerSession.h"

#include <QDir>
#include <QMessageBox>

namespace {

// Three frames of three body lines: UTF-8, Windows-1252, and the controls a display must tame.
const QByteArray kDemo =
    "-------- demo\n"
    "caf\xC3\xA9 \xE2\x94\x80 1\n"
    "caf\xE9 \x80 1\n"
    "a\rb\tc\x01"
    "1\n"
    "-------- demo\n"
    "caf\xC3\xA9 \xE2\x94\x80 2\n"
    "caf\xE9 \x80 2\n"
    "a\rb\tc\x01"
    "2\n"
    "-------- demo\n"
    "caf\xC3\xA9 \xE2\x94\x80 3\n"
    "caf\xE9 \x80 3\n"
    "a\rb\tc\x01"
    "3\n";

// Text the display holds after frame n of kDemo: the separator line is not shown and two empty
// lines come first. In this expected text the carriage return and the 0x01 byte each show as a
// space, while the tab stays.
QString playedFrame(int n) {
    const QString i = QString::number(n);
    return QStringLiteral("\n\ncafé ─ ") + i + QStringLiteral("\ncafé € ") + i + QStringLiteral("\na b\tc ") +
           i + u'\n';
}

}  // namespace

// Three frames, then the end: the player stops by itself and clears the display once more, which
// is the empty last entry of shown. It also empties the path box and closes the file.
TEST(Playback, PlaysAFileToItsEndWithTheRealTimer) {
    PlayerSession s;
    const QString path = s.file("demo.txt", kDemo);
    QStringList shown;
    s.browse(path);
    s.script.step(
        "the path shown", [&] { return s.mainDialogReady() && s.pathBox()->text() == path; },
        [&] {
            // Connected before PLAY is clicked, so the first frame's replacement is recorded too;
            // each entry is the whole display text at that moment.
            QObject::connect(s.display(), &FrameDisplay::frameReplaced,
                             [&] { shown << s.display()->toPlainText(); });
            s.button(IDC_PLAY)->click();
        });
    s.script.step(
        "playback to stop by itself", [&] { return !s.dlg.m_bPlaying; },
        [&] {
            EXPECT_FALSE(s.timerRunning());
            EXPECT_TRUE(s.pathBox()->text().isEmpty());
            EXPECT_TRUE(s.display()->toPlainText().isEmpty());
            EXPECT_FALSE(s.dlg.m_bFileOpen);
            pressKey(Qt::Key_Escape);
        });
    // Escape ends the modal loop with IDCANCEL, and the frames are compared only then, after the
    // real timer has done all its ticks.
    EXPECT_EQ(s.run(), IDCANCEL);
    EXPECT_EQ(shown, QStringList({playedFrame(1), playedFrame(2), playedFrame(3), QString()}));
}

TEST(Playback, BadFileWhilePlayingWarnsWithTheProgramNameAndPlaybackStopsBehindTheBox) {
    PlayerSession s;
    // Twelve frames, four copies of kDemo, so playback is still running when the file dialog comes
    // up.
    const QString good = s.file("good.txt", kDemo + kDemo + kDemo + kDemo);
    const QString bad = s.file("bad.txt", "no separator here\n-------- \n");
    // Set once a frame has been seen, and checked after run to prove that step was reached.
    int framesBefore = 0;
    s.browse(good);
    s.script.step(
        "the good file open", [&] { return s.mainDialogReady() && s.dlg.m_bFileOpen; },
        [&] { s.button(IDC_PLAY)->click(); });
    s.script.step(
        "a few frames played", [&] { return !s.display()->toPlainText().isEmpty(); },
        [&] {
            framesBefore = 1;
            s.button(IDC_BROWSE)->click();
        });
    // Playback keeps running while the file dialog is up; choosing the bad file then brings the
    // warning box.
    s.script.onModal<QFileDialog>("the file dialog, playback behind it", nullptr, [&](QFileDialog* d) {
        EXPECT_TRUE(s.dlg.m_bPlaying);
        chooseFile(d, bad);
    });
    s.script.onModal<QMessageBox>("the warning box", nullptr, [&](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8(kModuleTitle));
        EXPECT_EQ(box->text(), QStringLiteral("Bad Anim File"));
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->parentWidget(), s.window());
        // The next tick, while the box is up, finds no frame and stops playback.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.dlg.m_bPlaying; }, 5000)) << "playback did not stop";
        EXPECT_FALSE(s.timerRunning());
        EXPECT_TRUE(s.display()->toPlainText().isEmpty());
        EXPECT_TRUE(s.pathBox()->text().isEmpty());
        box->button(QMessageBox::Ok)->click();
    });
    // After OK the main dialog is on top again, with no file open and m_nFrameLines back at -1.
    s.whenReady("the main dialog after the box", [&] {
        EXPECT_FALSE(s.dlg.m_bFileOpen);
        EXPECT_EQ(s.dlg.m_nFrameLines, -1);
        EXPECT_TRUE(s.pathBox()->text().isEmpty());
        pressKey(Qt::Key_Escape);
    });
    EXPECT_EQ(s.run(), IDCANCEL);
    EXPECT_EQ(framesBefore, 1);
}

namespace {

class ExampleTest : public ::testing::TestWithParam<QString> {};

// Names only, not paths, of the *.txt files in the examples folder; QDir::Files leaves directories
// out.
std::vector<QString> exampleFiles() {
    std::vector<QString> files;
    for (const QString& name :
         QDir(QStringLiteral(ZENTROPE_EXAMPLES_DIR)).entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        files.push_back(name);
    }
    return files;
}

}  // namespace

// Each sample we ship opens, has only whole frames, and every frame fits the display.
TEST_P(ExampleTest, OpensAndEveryFrameFitsTheDisplay) {
    PlayerSession s;
    const QString path = QDir(QStringLiteral(ZENTROPE_EXAMPLES_DIR)).filePath(GetParam());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    s.browse(path);
    s.script.step(
        "the file checked", [&] { return s.mainDialogReady() && s.pathBox()->text() == path; },
        [&] {
            EXPECT_TRUE(s.dlg.m_bFileOpen);
            // A frame is its separator line plus m_nFrameLines body lines: with 3 body lines the
            // period is 4, and 16 lines make 4 frames.
            const int period = s.dlg.m_nFrameLines + 1;
            ASSERT_GT(period, 1);
            // A final newline makes split end with an empty element, which is not a line of the
            // file.
            const qsizetype count = lines.size() - (lines.back().isEmpty() ? 1 : 0);
            EXPECT_EQ(count % period, 0) << count << " lines, frames of " << period;
            EXPECT_GE(count / period, 4) << "frames";
            const QSize cells = s.display()->visibleCells();
            // The display shows two empty lines and then the body lines, m_nFrameLines + 2 rows in
            // all, which is period + 1.
            EXPECT_LE(period + 1, cells.height()) << "two empty lines and the body lines";
            for (const QByteArray& line : lines) {
                // Width counts the UTF-16 code units of the UTF-8 decoded line, separator lines
                // included.
                EXPECT_LE(QString::fromUtf8(line).size(), cells.width()) << line.toStdString();
            }
            pressKey(Qt::Key_Escape);
        });
    EXPECT_EQ(s.run(), IDCANCEL);
}

// Test names come from each file's base name with hyphens turned into underscores, since
// googletest names take only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Samples, ExampleTest, ::testing::ValuesIn(exampleFiles()), [](const auto& row) {
    return QFileInfo(row.param).completeBaseName().replace(u'-', u'_').toStdString();
});
