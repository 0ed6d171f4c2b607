// The frame display's own drawing: the glyph atlas against the edit's pixels, what a new frame
// repaints, characters wider than a cell, tabs, hostile lines, and the edit brought in by the
// user and put away by the next frame.
#include "CAnimDlg.h"  // QtTestSupport.h needs CWnd
#include "FrameDisplay.h"
#include "FrameEditor.h"
#include "GlyphAtlas.h"
#include "QtTestSupport.h"

#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The font the dialog gives the box: 18 px at 96 dpi, fixed pitch.
QFont frameFont() {
    QFont font(QStringLiteral("Lucida Console"));
    font.setPixelSize(18);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

struct Difference {
    int differing = 0;  // pixels of either image with no close match in the other
    int ink = 0;        // pixels of text (dark) in either image
    int worstCell = 0;  // the most such pixels within one character cell
};

int grey(QRgb c) {
    return qGray(c);
}

// Pixels that differ between a and b, two pictures of the same display, where a pixel matches
// when the other image has a value within 64 grey levels of it at the same row, at most one
// pixel to the left or right: glyphs placed at round(i * advance) may sit half a pixel from
// where the edit puts them. The differing pixels are also counted cell by cell, because what a
// user reads is each character: a glyph changed or moved shows as one cell far off, however
// small it is beside the whole text, while rendering noise spreads thin.
Difference compare(const QImage& a, const QImage& b, const FrameDisplay& display) {
    Difference d;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(x.size(), y.size());
    const int w = std::min(x.width(), y.width()), h = std::min(x.height(), y.height());
    auto unmatched = [&](const QImage& p, const QImage& q, int i, int j) {
        const int v = grey(p.pixel(i, j));
        for (int k = std::max(0, i - 1); k <= std::min(w - 1, i + 1); ++k) {
            if (std::abs(grey(q.pixel(k, j)) - v) <= 64) return false;
        }
        return true;
    };
    const qreal dpr = display.devicePixelRatioF();
    const qreal left = (display.lineRect(0).left() + FrameEditor::kDocumentMargin) * dpr, top = display.lineRect(0).top() * dpr;
    const qreal cellWidth = QFontMetricsF(display.font()).horizontalAdvance(u'M') * dpr;
    const qreal cellHeight = display.lineRect(0).height() * dpr;
    std::map<std::pair<int, int>, int> perCell;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            if (grey(x.pixel(i, j)) < 128 || grey(y.pixel(i, j)) < 128) ++d.ink;
            if (unmatched(x, y, i, j) || unmatched(y, x, i, j)) {
                ++d.differing;
                const auto cell = std::make_pair(static_cast<int>(std::floor((j - top) / cellHeight)),
                                                 static_cast<int>(std::floor((i - left) / cellWidth)));
                d.worstCell = std::max(d.worstCell, ++perCell[cell]);
            }
        }
    }
    return d;
}

// The most pixels of one cell that may differ where the same glyph stands in both pictures:
// rendering noise at the edge of a glyph placed on a fractional advance.
constexpr int kSameGlyph = 3;

// A display of the dialog's font and about the dialog's size, with a frame in it.
struct Box {
    explicit Box(const std::string& frame, QSize size = {600, 200}) {
        display.setFont(frameFont());
        display.resize(size);
        display.setFrameText(frame);
    }
    QImage drawn() { return display.grab().toImage(); }
    QImage edit() { return display.editor()->grab().toImage(); }
    FrameDisplay display;
};

enum class Layout {
    No,         // every character is one cell: all through the atlas
    Yes,        // a line has a character that is not one cell wide
    IfCjkWide,  // CJK characters are two cells where a CJK font is installed, else a
                // one-cell box of the fixed-pitch font
};

bool cjkIsWide() {
    const QFontMetricsF metrics(frameFont());
    return metrics.horizontalAdvance(QString(QChar(0x4E2D))) > 1.5 * metrics.horizontalAdvance(u' ');
}

struct DrawCase {
    const char* name;
    std::string frame;
    Layout layout;  // whether a line of it is drawn through the text layout
};

class DrawingTest : public ::testing::TestWithParam<DrawCase> {};

}  // namespace

TEST_P(DrawingTest, TheAtlasDrawsWhatTheEditDraws) {
    const DrawCase& c = GetParam();
    Box box(c.frame);
    ASSERT_EQ(offGridGlyphs(box.display.font()), QString()) << "every glyph on the cell grid";
    const int layoutBefore = box.display.layoutDrawCount();
    const QImage drawn = box.drawn();
    const QImage edit = box.edit();
    const Difference d = compare(drawn, edit, box.display);
    EXPECT_GT(d.ink, 50) << "text was drawn";
    EXPECT_LE(d.worstCell, kSameGlyph) << d.differing << " pixels differ of " << d.ink << " ink pixels";
    const bool throughLayout = c.layout == Layout::Yes || (c.layout == Layout::IfCjkWide && cjkIsWide());
    EXPECT_EQ(box.display.layoutDrawCount() > 0 || layoutBefore > 0, throughLayout);
    if (::testing::Test::HasFailure()) {
        drawn.save(QStringLiteral("/tmp/frame-drawn-%1.png").arg(c.name));
        edit.save(QStringLiteral("/tmp/frame-edit-%1.png").arg(c.name));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DrawingTest,
    ::testing::Values(DrawCase{"Ascii",
                               "Hello, world! {[(<>)]} ~#@&|\r\n  0123456789 abcdefghijklmnopqrstuvwxyz\r\n",
                               Layout::No},
                      // 50 columns: a rounded advance would be several pixels off by the end.
                      DrawCase{"LongLine",
                               std::string(5, ' ') + "0123456789ABCDEFGHIJ0123456789ABCDEFGHIJ0123456789|",
                               Layout::No},
                      DrawCase{"Tabs", "a\tb\tc\r\n\t\tx\r\nabcdefgh\ti\r\n1234567\t8", Layout::No},
                      DrawCase{"Windows1252", "caf\xE9 \x80 \x93quoted\x94 \xA9", Layout::No},
                      DrawCase{"Utf8Accents", "caf\xC3\xA9 na\xC3\xAFve \xC3\x85ngstr\xC3\xB6m", Layout::No},
                      DrawCase{"Controls",
                               std::string("a\0b\x01"
                                           "c\rd",
                                           8),
                               Layout::No},
                      DrawCase{"Cjk",
                               "ab\xE4\xB8\xAD\xE6\x96\x87"
                               "cd|\r\nplain line",
                               Layout::IfCjkWide},
                      DrawCase{"Combining", "e\xCC\x81t\xC3\xA9 x", Layout::Yes},
                      DrawCase{"Emoji", "smile \xF0\x9F\x98\x80 end", Layout::Yes}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FrameDrawing, TheComparisonTellsDifferentTextsApart) {
    // The tolerance above is no blanket: one character changed (9 and 0 look alike in some fonts)
    // or the text one column off is far outside it.
    Box a("Hello, world! 0123456789");
    const QImage drawn = a.drawn();
    for (const std::string other : {"Hello, world! 0123456780", " Hello, world! 0123456789"}) {
        SCOPED_TRACE(other);
        Box b(other);
        const Difference d = compare(drawn, b.edit(), b.display);
        EXPECT_GT(d.worstCell, 3 * kSameGlyph);
    }
}

TEST(FrameDrawing, OnlyTheRowsOfChangedLinesAreRepainted) {
    struct Row {
        const char* name;
        std::string before, after;
        std::vector<int> rows;  // the lines whose rows must repaint, and nothing else
    };
    const Row table[] = {
        {"one line", "a\r\nb\r\nc\r\nd", "a\r\nb\r\nX\r\nd", {2}},
        {"two lines", "a\r\nb\r\nc\r\nd", "Y\r\nb\r\nc\r\nZ", {0, 3}},
        {"a line more", "a\r\nb", "a\r\nb\r\nc", {2}},
        {"a line fewer", "a\r\nb\r\nc", "a\r\nb", {2}},
        {"same width, other glyph", "....#....", "....%....", {0}},
        {"a longer line", "ab\r\ncd", "ab\r\ncdefghijklmnopqrstuvwxyz", {1}},
        {"a shorter line", "ab\r\ncdefghijklmnopqrstuvwxyz", "ab\r\ncd", {1}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        Box box(r.before);
        box.display.setFocusPolicy(Qt::NoFocus);  // no caret: only the frame repaints
        QRegion painted;
        struct Recorder : QObject {
            QRegion* region;
            explicit Recorder(QRegion* r) : region(r) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) *region += static_cast<QPaintEvent*>(e)->region();
                return false;
            }
        } recorder(&painted);
        box.display.installEventFilter(&recorder);
        box.display.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box.display));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.isEmpty(); }, 5000)) << "never painted";
        painted = QRegion();
        box.display.setFrameText(r.after);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.isEmpty(); }, 5000)) << "nothing repainted";
        QRegion rows;
        for (const int row : r.rows) {
            rows += box.display.lineRect(row);
            EXPECT_TRUE(painted.intersects(box.display.lineRect(row))) << "row " << row << " not repainted";
        }
        EXPECT_EQ(painted - rows, QRegion())
            << "painted outside the changed rows: " << (painted - rows).boundingRect().y();
        box.display.removeEventFilter(&recorder);
        Box fresh(r.after);
        const QImage expected = fresh.drawn().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(box.drawn().convertToFormat(QImage::Format_RGB32), expected)
            << "redrawing the changed rows gives the whole new frame";
        // What reached the window is the new frame too: the repainted part was enough.
        const QImage shown = box.display.screen()->grabWindow(box.display.winId()).toImage();
        EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), expected) << "the window shows the new frame";
        box.display.hide();
    }
}

TEST(FrameDrawing, HostileLinesAreDrawnWithinTheBox) {
    // A 10,000-column line, NULs, invalid UTF-8 and 10,000 tabs: each draws only what the
    // box shows, and what it holds is still the whole text.
    const std::string lines[] = {
        std::string(10000, 'W'),
        std::string(10000, '\0'),
        std::string(10000, '\xFF'),
        std::string(10000, '\t') + "x",
        std::string(3000, '\xE4') + "\xB8\xAD",  // Windows-1252 then, all of it one cell wide
        [] {
            std::string wide;
            for (int i = 0; i < 5000; ++i) wide += "\xE4\xB8\xAD";  // 5,000 CJK characters
            return wide;
        }(),
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line.substr(0, 3));
        Box box(line + "\r\nnext");
        const QImage drawn = box.drawn();
        EXPECT_EQ(drawn.size(), box.display.size() * box.display.devicePixelRatio());
        const qsizetype expectedLength =
            QString::fromUtf8(box.display.frameText()).indexOf(QStringLiteral("\r\nnext"));
        EXPECT_EQ(box.display.toPlainText().indexOf(u'\n'), expectedLength) << "the whole line is kept";
        EXPECT_GE(expectedLength, 3000);
    }
}

TEST(GlyphAtlas, CellsAreTheFontsRealAdvanceAndTheCacheIsBounded) {
    GlyphAtlas atlas(8);
    atlas.reset(frameFont(), Qt::black, Qt::white, 1);
    const qreal advance = QFontMetricsF(frameFont()).horizontalAdvance(u'M');
    EXPECT_DOUBLE_EQ(atlas.advance(), advance);
    for (const int col : {1, 7, 100, 1000}) {
        int phase = -1;
        const int px = atlas.columnPx(col, &phase);
        ASSERT_GE(phase, 0);
        ASSERT_LT(phase, GlyphAtlas::kPhases);
        EXPECT_NEAR(px + static_cast<double>(phase) / GlyphAtlas::kPhases, col * advance, 0.125)
            << "column " << col << ": the advance is never rounded";
    }
    int fitting = 0;
    for (char16_t u = u'!'; u <= u'~'; ++u) {
        ASSERT_TRUE(atlas.fitsCell(QChar(u))) << char(u);
        const QImage& glyph = atlas.glyph(QChar(u));
        EXPECT_EQ(glyph.size(), QSize(atlas.cellWidthPx(), atlas.lineHeightPx()));
        EXPECT_LE(atlas.glyphCount(), 8);
        ++fitting;
    }
    EXPECT_EQ(fitting, 94);
    for (const char16_t wide : {u'\u0301', u'\u20DD', u'\u200B', u'\xD83D', u'\xDE00'}) {
        EXPECT_FALSE(atlas.fitsCell(QChar(wide))) << int(wide);
    }
    EXPECT_LE(atlas.glyphCount(), 8);
}

namespace {

struct BringIn {
    const char* name;
    std::function<void(FrameDisplay&)> act;
    QString held;   // what the box holds afterwards
    int caretLine;  // where the edit's caret then is
    int caretColumn;
};

class EditingTest : public ::testing::TestWithParam<BringIn> {};

}  // namespace

TEST_P(EditingTest, TheEditComesInForTheUserAndGoesWithTheNextFrame) {
    const BringIn& c = GetParam();
    Box box("first line\r\nsecond line\r\n");
    box.display.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box.display));
    box.display.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box.display));
    ASSERT_FALSE(box.display.isEditing());
    ASSERT_FALSE(box.display.editor()->isVisible());

    c.act(box.display);
    EXPECT_TRUE(box.display.isEditing());
    EXPECT_TRUE(box.display.editor()->isVisible());
    EXPECT_EQ(box.display.editor()->geometry(), box.display.rect()) << "the edit covers the box exactly";
    EXPECT_EQ(QApplication::focusWidget(), &box.display) << "the box keeps the focus";
    EXPECT_EQ(box.display.toPlainText(), c.held);
    EXPECT_EQ(QString::fromUtf8(box.display.frameText()),
              QString(c.held).replace(u'\n', QStringLiteral("\r\n")));
    const QTextCursor caret = box.display.textCursor();
    EXPECT_EQ(caret.blockNumber(), c.caretLine);
    EXPECT_EQ(caret.positionInBlock(), c.caretColumn);

    box.display.setFrameText("next\r\nframe");
    EXPECT_FALSE(box.display.isEditing());
    EXPECT_FALSE(box.display.editor()->isVisible());
    EXPECT_EQ(box.display.toPlainText(), QStringLiteral("next\nframe"));
    EXPECT_EQ(box.display.textCursor().position(), 0);
    EXPECT_EQ(QApplication::focusWidget(), &box.display) << "the focus stays in the box";
    box.display.hide();
}

INSTANTIATE_TEST_SUITE_P(Ways, EditingTest,
                         ::testing::Values(BringIn{"Typing",
                                                   [](FrameDisplay& d) {
                                                       d.setFocus();
                                                       QTest::keyClicks(&d, QStringLiteral("ab"));
                                                   },
                                                   QStringLiteral("abfirst line\nsecond line\n"), 0, 2},
                                           BringIn{
                                               "ClickOnTheSecondLine",
                                               [](FrameDisplay& d) {
                                                   // Inside the fourth cell of the second line: the caret
                                                   // lands at its left or right edge, whichever is nearer.
                                                   const QRect line = d.lineRect(1);
                                                   const qreal advance =
                                                       QFontMetricsF(d.font()).horizontalAdvance(u' ');
                                                   const QPoint at(line.left() + 2 + qRound(3.25 * advance),
                                                                   line.center().y());
                                                   QTest::mouseClick(&d, Qt::LeftButton, Qt::NoModifier, at);
                                               },
                                               QStringLiteral("first line\nsecond line\n"), 1, 3},
                                           BringIn{"TabFocus",  // selects all, caret at the end
                                                   [](FrameDisplay& d) {
                                                       d.clearFocus();
                                                       d.setFocus(Qt::TabFocusReason);
                                                   },
                                                   QStringLiteral("first line\nsecond line\n"), 2, 0},
                                           BringIn{"EndKeyThenTyping",
                                                   [](FrameDisplay& d) {
                                                       d.setFocus();
                                                       QTest::keyClick(&d, Qt::Key_Down);
                                                       QTest::keyClick(&d, Qt::Key_End);
                                                       QTest::keyClicks(&d, QStringLiteral("!"));
                                                   },
                                                   QStringLiteral("first line\nsecond line!\n"), 1, 12}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FrameEditing, SelectAllAndCopyGiveTheFrame) {
    Box box("one\r\ntwo\r\n");
    box.display.show();
    box.display.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box.display));
    box.display.setFocus();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&box.display, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box.display, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(box.display.textCursor().selectedText(), QStringLiteral("one\u2029two\u2029"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo\n"));
    box.display.hide();
}

TEST(FrameEditing, TheDrawnViewDoesNotMoveWhenTheEditComesIn) {
    // What the user sees before and after the swap is the same picture, caret aside.
    Box box("  where it stands\r\n\tand here");
    box.display.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box.display));
    QImage before = box.drawn();
    QTest::keyClick(&box.display, Qt::Key_Right);  // brings the edit in, caret one cell in
    ASSERT_TRUE(box.display.isEditing());
    QImage after = box.edit();
    // The caret is the one thing allowed to differ: the display draws its own at the start of
    // the first line, the edit's stands one cell in. Blank both places in both pictures.
    FrameEditor* edit = box.display.editor();
    const QRect line = box.display.lineRect(0);
    const QRect carets[] = {
        QRect(line.left() + static_cast<int>(FrameEditor::kDocumentMargin), line.top(), 1, line.height()),
        edit->cursorRect().translated(edit->viewport()->mapTo(edit, QPoint())),
    };
    for (QImage* image : {&before, &after}) {
        QPainter painter(image);
        for (const QRect& caret : carets) painter.fillRect(caret.adjusted(-1, 0, 1, 0), Qt::white);
    }
    const Difference d = compare(before, after, box.display);
    EXPECT_GT(d.ink, 50);
    EXPECT_LE(d.worstCell, kSameGlyph);
    box.display.hide();
}

namespace {

struct FocusCase {
    const char* name;
    std::function<void(FrameDisplay&)> focus;
    QString selected;  // what the edit then has selected
};

class FocusSelectionTest : public ::testing::TestWithParam<FocusCase> {};

}  // namespace

TEST_P(FocusSelectionTest, TabSelectsTheWholeTextAndAClickPlacesTheCaret) {
    const FocusCase& c = GetParam();
    Box box("first line\r\nsecond line");
    box.display.show();
    box.display.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box.display));
    box.display.clearFocus();
    c.focus(box.display);
    ASSERT_TRUE(box.display.isEditing());
    EXPECT_EQ(box.display.textCursor().selectedText(), c.selected);
    // What the user sees: the selection drawn in the edit's highlight colour.
    const QColor highlight = box.display.editor()->palette().color(QPalette::Active, QPalette::Highlight);
    const QImage shown = box.edit();
    const QRect line = box.display.lineRect(0);
    // In the middle of the space of "first line": the highlight where selected, the base if not.
    const qreal advance = QFontMetricsF(box.display.font()).horizontalAdvance(u' ');
    const QRgb inSelection = shown.pixel(line.left() + 2 + qRound(5.5 * advance), line.center().y());
    EXPECT_EQ(QColor(inSelection) == highlight, !c.selected.isEmpty());
    box.display.hide();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FocusSelectionTest,
    ::testing::Values(FocusCase{"Tab", [](FrameDisplay& d) { d.setFocus(Qt::TabFocusReason); },
                                QStringLiteral("first line\u2029second line")},
                      FocusCase{"Backtab", [](FrameDisplay& d) { d.setFocus(Qt::BacktabFocusReason); },
                                QStringLiteral("first line\u2029second line")},
                      FocusCase{"Click",
                                [](FrameDisplay& d) {
                                    QTest::mouseClick(&d, Qt::LeftButton, Qt::NoModifier,
                                                      d.lineRect(1).center());
                                },
                                QString()}),
    [](const auto& row) { return std::string(row.param.name); });

namespace {

struct KeysCase {
    const char* name;
    std::function<void(FrameDisplay&)> act;  // on "one\r\ntwo", the caret at the top-left
    QString held;
};

void ctrlZ(FrameDisplay& d) {
    QTest::keyClick(&d, Qt::Key_Z, Qt::ControlModifier);
}

class FrameKeysTest : public ::testing::TestWithParam<KeysCase> {};

}  // namespace

TEST_P(FrameKeysTest, CtrlEnterBreaksTheLineAndCtrlZTogglesTheLastEdit) {
    const KeysCase& c = GetParam();
    Box box("one\r\ntwo");
    box.display.show();
    box.display.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box.display));
    box.display.setFocus();
    c.act(box.display);
    EXPECT_EQ(box.display.toPlainText(), c.held);
    box.display.hide();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FrameKeysTest,
    ::testing::Values(KeysCase{"CtrlEnterBreaksTheLine",
                               [](FrameDisplay& d) {
                                   QTest::keyClicks(&d, QStringLiteral("ab"));
                                   QTest::keyClick(&d, Qt::Key_Return, Qt::ControlModifier);
                                   QTest::keyClicks(&d, QStringLiteral("c"));
                               },
                               QStringLiteral("ab\ncone\ntwo")},
                      KeysCase{"CtrlEnterOnTheKeypadBreaksTheLine",
                               [](FrameDisplay& d) {
                                   QTest::keyClick(&d, Qt::Key_Enter,
                                                   Qt::ControlModifier | Qt::KeypadModifier);
                               },
                               QStringLiteral("\none\ntwo")},
                      KeysCase{"CtrlZTakesBackTyping",
                               [](FrameDisplay& d) {
                                   QTest::keyClicks(&d, QStringLiteral("ab"));
                                   ctrlZ(d);
                               },
                               QStringLiteral("one\ntwo")},
                      KeysCase{"ASecondCtrlZPutsItBack",
                               [](FrameDisplay& d) {
                                   QTest::keyClicks(&d, QStringLiteral("ab"));
                                   ctrlZ(d);
                                   ctrlZ(d);
                               },
                               QStringLiteral("abone\ntwo")},
                      KeysCase{"OneLevelOnly",
                               [](FrameDisplay& d) {
                                   QTest::keyClicks(&d, QStringLiteral("ab"));
                                   QTest::keyClick(&d, Qt::Key_End);
                                   QTest::keyClicks(&d, QStringLiteral("cd"));
                                   for (int i = 0; i < 3; ++i) ctrlZ(d);
                               },
                               QStringLiteral("abone\ntwo")},
                      KeysCase{"CtrlZTakesBackALineBreak",
                               [](FrameDisplay& d) {
                                   QTest::keyClick(&d, Qt::Key_Return, Qt::ControlModifier);
                                   ctrlZ(d);
                               },
                               QStringLiteral("one\ntwo")},
                      KeysCase{"CtrlZNeverBringsBackAnEarlierFrame",
                               [](FrameDisplay& d) {
                                   QTest::keyClicks(&d, QStringLiteral("ab"));
                                   d.setFrameText("next");
                                   ctrlZ(d);
                                   ctrlZ(d);
                               },
                               QStringLiteral("next")},
                      KeysCase{"CtrlYDoesNothing",
                               [](FrameDisplay& d) {
                                   QTest::keyClicks(&d, QStringLiteral("ab"));
                                   ctrlZ(d);
                                   QTest::keyClick(&d, Qt::Key_Y, Qt::ControlModifier);
                                   QTest::keyClick(&d, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
                               },
                               QStringLiteral("one\ntwo")}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FrameEditing, PlaybackNeverGrowsTheUndoHistory) {
    Box box("frame 0");
    box.display.show();
    box.display.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box.display));
    box.display.setFocus();
    for (int i = 1; i <= 50; ++i) {
        QTest::keyClicks(&box.display, QStringLiteral("x"));  // the edit in, with an edit of the user's
        box.display.setFrameText("frame " + std::to_string(i));
        EXPECT_EQ(box.display.document()->availableUndoSteps(), 0) << i;
        EXPECT_FALSE(box.display.editor()->canToggleUndo()) << i;
    }
    box.display.hide();
}

TEST(FrameEditing, TheMenusAnnulerFollowsTheOneLevelUndo) {
    Box box("one");
    box.display.show();
    box.display.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box.display));
    box.display.setFocus();
    FrameEditor* edit = box.display.editor();
    auto undoEntry = [&](std::unique_ptr<QMenu>& menu) -> QAction* {
        menu.reset(edit->createFrameContextMenu());
        for (QAction* action : menu->actions()) {
            if (action->isVisible() && action->text().remove(u'&') == QStringLiteral("Annuler"))
                return action;
        }
        return nullptr;
    };
    std::unique_ptr<QMenu> menu;
    QAction* annuler = undoEntry(menu);
    ASSERT_NE(annuler, nullptr);
    EXPECT_FALSE(annuler->isEnabled()) << "nothing typed yet";

    QTest::keyClicks(&box.display, QStringLiteral("ab"));
    annuler = undoEntry(menu);
    ASSERT_TRUE(annuler->isEnabled());
    annuler->trigger();
    EXPECT_EQ(box.display.toPlainText(), QStringLiteral("one"));
    annuler = undoEntry(menu);
    ASSERT_TRUE(annuler->isEnabled()) << "the same entry puts the edit back";
    annuler->trigger();
    EXPECT_EQ(box.display.toPlainText(), QStringLiteral("abone"));

    box.display.setFrameText("next");
    edit = box.display.editor();
    annuler = undoEntry(menu);
    EXPECT_FALSE(annuler->isEnabled()) << "a frame of the player's is no undo step";
    for (QAction* action : menu->actions()) {
        EXPECT_NE(action->objectName(), QLatin1String("edit-redo")) << "no redo entry of its own";
        EXPECT_NE(action->objectName(), QLatin1String("edit-undo")) << "no undo over older edits";
    }
    box.display.hide();
}
