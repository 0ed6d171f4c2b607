// The texts of the controls: the frame display replacing frame after frame (only the lines that
// changed, whatever the user typed in between), and the path box keeping the file system's bytes.
#include "CAnimDlg.h"
#include "FrameDisplay.h"
#include "QtTestSupport.h"
#include "resource.h"

#include <QScrollBar>
#include <QTextBlock>

#include <string>

namespace {

struct Frame {
    std::string bytes;  // what the player gives the display
    QString shown;      // what the user then sees
};

}  // namespace

TEST(FrameDisplay, EachFrameReplacesWhatWasShownWhateverTheLineCounts) {
    FrameDisplay display;
    const Frame frames[] = {
        {"A\r\nB\r\n", "A\nB\n"},
        {"A\r\nC\r\nD\r\nE\r\n", "A\nC\nD\nE\n"},  // more lines, the first unchanged
        {"A\r\nC\r\nD\r\nE\r\n", "A\nC\nD\nE\n"},  // the same frame again
        {"X\r\n", "X\n"},                          // fewer lines
        {"", ""},
        {"P\rQ\r\nR", "P Q\nR"},  // a lone CR never breaks the line
        {"\r\n\r\n1\r\n2\r\n", "\n\n1\n2\n"},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.bytes);
        display.setFrameText(f.bytes);
        EXPECT_EQ(display.toPlainText(), f.shown);
        EXPECT_EQ(display.document()->blockCount(), f.shown.count(u'\n') + 1);
        EXPECT_EQ(display.textCursor().position(), 0) << "the caret starts at the top-left";
    }
    EXPECT_EQ(display.frameText(), QByteArray("\r\n\r\n1\r\n2\r\n"));
}

TEST(FrameDisplay, WhatTheUserTypedIsReplacedByTheNextFrame) {
    FrameDisplay display;
    display.setFrameText("one\r\ntwo\r\n");
    display.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&display));
    QTest::keyClicks(&display, QStringLiteral("typed"));
    QTest::keyClick(&display, Qt::Key_Down);
    QTest::keyClick(&display, Qt::Key_Delete);
    ASSERT_EQ(display.toPlainText(), QStringLiteral("typedone\ntwo"));
    display.setFrameText("one\r\ntwo\r\n");
    EXPECT_EQ(display.toPlainText(), QStringLiteral("one\ntwo\n"));
}

TEST(FrameDisplay, ScrollsSidewaysOnlyToFollowTheCaretAndComesBackForTheNextFrame) {
    FrameDisplay display;
    display.resize(200, 120);
    display.setFrameText(std::string(300, '#') + "\r\nshort\r\n");
    display.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&display));
    EXPECT_EQ(display.horizontalScrollBar()->value(), 0);
    EXPECT_FALSE(display.horizontalScrollBar()->isVisible());
    EXPECT_FALSE(display.verticalScrollBar()->isVisible());
    EXPECT_EQ(display.document()->blockCount(), 3) << "no wrapping";
    QTest::keyClick(&display, Qt::Key_End);
    EXPECT_GT(display.horizontalScrollBar()->value(), 0) << "the box follows the caret";
    display.setFrameText(std::string(300, '=') + "\r\n");
    EXPECT_EQ(display.horizontalScrollBar()->value(), 0);
}

TEST(PathBox, GivesBackTheBytesItWasGivenEvenWhenTheyAreNotUtf8) {
    QtWindowSystem ws(ZentropeResources());
    CAnimDlg dlg(ws);
    dlg.Create();
    const HWND path = dlg.GetDlgItem(IDC_PATH_EDIT);
    const CString bytes("/tmp/caf\xE9/\xFF\xFE.txt");
    ws.SetWindowText(path, bytes);
    EXPECT_EQ(ws.GetWindowText(path), bytes);
    EXPECT_FALSE(controlOf<QLineEdit>(ws.dialog(dlg.GetSafeHwnd()), IDC_PATH_EDIT)->text().isEmpty());
    dlg.DestroyWindow();
}
