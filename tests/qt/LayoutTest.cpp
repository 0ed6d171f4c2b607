// What a user sees of both dialogs: every control where its template puts it, the texts, nothing
// clipped or covered, the rows of the main window, the frame display's font.
#include "CAboutBox.h"
#include "CAnimDlg.h"
#include "FrameDisplay.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "resource.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace {

std::unique_ptr<CDialog> makeDialog(IWindowSystem& ws, UINT id) {
    if (id == IDD_PLAYER) return std::make_unique<CAnimDlg>(ws);
    return std::make_unique<CAboutBox>(ws);
}

QString withoutMnemonic(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// Where the template puts a control, in pixels of the dialog as shown: the template's units
// scaled by the dialog's own size over the template's, across and down apart (a dialog unit is
// not square). Each edge is within a pixel of it
// (the dialog and the control are each rounded to whole pixels).
struct TemplateScale {
    double perUnitX, perUnitY;
    TemplateScale(const QWidget& dialog, const DLGTEMPLATE& tmpl)
        : perUnitX(dialog.width() / static_cast<double>(tmpl.cx)),
          perUnitY(dialog.height() / static_cast<double>(tmpl.cy)) {}
    bool near(int px, int du, double perUnit) const { return std::abs(px - du * perUnit) <= 1.0; }
    bool nearX(int px, int du) const { return near(px, du, perUnitX); }
    bool nearY(int px, int du) const { return near(px, du, perUnitY); }
};

// A shown dialog made by our code from its template, destroyed with the fixture.
class ShownDialog {
public:
    ShownDialog(QtWindowSystem& ws, UINT id) : m_dlg(makeDialog(ws, id)) {
        m_dlg->Create();
        m_window = windowOf(ws, *m_dlg);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window));
    }
    ~ShownDialog() { m_dlg->DestroyWindow(); }
    DialogWindow* window() const { return m_window; }
    CDialog& dlg() const { return *m_dlg; }

private:
    std::unique_ptr<CDialog> m_dlg;
    DialogWindow* m_window = nullptr;
};

class DialogLayoutTest : public ::testing::TestWithParam<UINT> {
protected:
    QtWindowSystem ws{ZentropeResources()};
    const DLGTEMPLATE& tmpl = *ZentropeResources().FindDialog(GetParam());
};

}  // namespace

TEST_P(DialogLayoutTest, ControlsStandWhereTheTemplatePutsThemWithTheirTexts) {
    ShownDialog shown(ws, GetParam());
    const DialogWindow* w = shown.window();
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(tmpl.caption));
    const TemplateScale scale(*w, tmpl);
    ASSERT_EQ(w->controls().size(), tmpl.items.size());
    for (std::size_t i = 0; i < tmpl.items.size(); ++i) {
        const DLGITEMTEMPLATE& item = tmpl.items[i];
        const QWidget* control = w->controls()[i].widget;
        SCOPED_TRACE(std::string("control ") + std::to_string(item.id) + " \"" + item.text + "\"");
        EXPECT_EQ(w->controls()[i].id, item.id);
        const QRect g = control->geometry();
        EXPECT_TRUE(scale.nearX(g.left(), item.x)) << g.left() << " for " << item.x << " units";
        EXPECT_TRUE(scale.nearY(g.top(), item.y)) << g.top() << " for " << item.y << " units";
        EXPECT_TRUE(scale.nearY(g.height(), item.cy)) << g.height() << " for " << item.cy << " units";
        if (item.kind == ControlKind::Static) {
            // A static text may grow to the right to show all its letters, never elsewhere.
            EXPECT_GE(g.width() + 1, item.cx * scale.perUnitX) << g.width() << " for " << item.cx << " units";
        } else {
            EXPECT_TRUE(scale.nearX(g.width(), item.cx)) << g.width() << " for " << item.cx << " units";
        }
        EXPECT_TRUE(control->isVisible());
        if (const auto* button = qobject_cast<const QPushButton*>(control)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(item.text));
            EXPECT_EQ(button->isDefault(), (item.style & BS_DEFPUSHBUTTON) != 0);
        } else if (const auto* label = qobject_cast<const QLabel*>(control);
                   label && item.kind == ControlKind::Static) {
            EXPECT_EQ(label->text(), QString::fromUtf8(item.text));
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
            EXPECT_TRUE(edit->text().isEmpty());
            EXPECT_TRUE(edit->isReadOnly());
        } else if (const auto* display = qobject_cast<const FrameDisplay*>(control)) {
            EXPECT_TRUE(display->toPlainText().isEmpty());
            EXPECT_FALSE(display->isReadOnly());
        }
    }
}

TEST_P(DialogLayoutTest, NoTextIsClippedAndNoControlCoversAnother) {
    ShownDialog shown(ws, GetParam());
    const DialogWindow* w = shown.window();
    const auto& controls = w->controls();
    for (const DialogWindow::Control& each : controls) {
        const int id = each.id;
        const QWidget* control = each.widget;
        const QFontMetrics fm(control->font());
        SCOPED_TRACE("control " + std::to_string(id) + " " + control->metaObject()->className());
        EXPECT_TRUE(w->rect().contains(control->geometry())) << "runs out of the dialog";
        if (const auto* button = qobject_cast<const QPushButton*>(control)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect contents =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            EXPECT_LE(fm.horizontalAdvance(withoutMnemonic(button->text())), contents.width())
                << button->text().toStdString();
            EXPECT_LE(fm.height(), contents.height());
        } else if (const auto* label = qobject_cast<const QLabel*>(control);
                   label && !label->text().isEmpty()) {
            const QStringList lines = label->text().split(u'\n');
            for (const QString& line : lines) {
                EXPECT_LE(fm.horizontalAdvance(line), label->width()) << line.toStdString();
            }
            EXPECT_LE(static_cast<int>(lines.size()) * fm.height(), label->height());
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
            const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
            EXPECT_LE(fm.height(), contents.height());
        }
    }
    // Neighbours may share an edge (the templates let some overlap by one dialog unit), but no
    // control hides a real part of another.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QRect overlap = controls[i].widget->geometry() & controls[j].widget->geometry();
            EXPECT_TRUE(overlap.isEmpty() || overlap.width() <= 2 || overlap.height() <= 2)
                << controls[i].id << " and " << controls[j].id << " overlap by " << overlap.width() << "x"
                << overlap.height();
        }
    }
}

namespace {

// The grey levels of a control's outer edge lines, `inset` pixels in, at the middle of each side.
struct EdgeLines {
    int top, left, bottom, right;
    EdgeLines(const QImage& image, int inset) {
        const int w = image.width(), h = image.height();
        top = qGray(image.pixel(w / 2, inset));
        left = qGray(image.pixel(inset, h / 2));
        bottom = qGray(image.pixel(w / 2, h - 1 - inset));
        right = qGray(image.pixel(w - 1 - inset, h / 2));
    }
    // Darker above and to the left than below and to the right: the light falls on a hollow.
    bool sunken() const { return top + 16 < bottom && left + 16 < right; }
};

}  // namespace

TEST_P(DialogLayoutTest, ControlsWithAClientEdgeLookSunkenAndTheOthersDoNot) {
    ShownDialog shown(ws, GetParam());
    const DialogWindow* w = shown.window();
    ASSERT_EQ(w->controls().size(), tmpl.items.size());
    int withEdge = 0;
    for (std::size_t i = 0; i < tmpl.items.size(); ++i) {
        const DLGITEMTEMPLATE& item = tmpl.items[i];
        QWidget* control = w->controls()[i].widget;
        SCOPED_TRACE(std::string("control ") + std::to_string(item.id) + " \"" + item.text + "\"");
        const QImage image = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const EdgeLines outer(image, 0), inner(image, 1);
        if (item.exStyle & WS_EX_CLIENTEDGE) {
            ++withEdge;
            EXPECT_TRUE(outer.sunken())
                << outer.top << " " << outer.left << " " << outer.bottom << " " << outer.right;
            EXPECT_TRUE(inner.sunken())
                << inner.top << " " << inner.left << " " << inner.bottom << " " << inner.right;
        } else {
            EXPECT_FALSE(outer.sunken())
                << outer.top << " " << outer.left << " " << outer.bottom << " " << outer.right;
        }
        if (qobject_cast<const FrameDisplay*>(control)) {
            // Its plain one-pixel border: the same dark line on all four sides.
            EXPECT_EQ(outer.top, outer.bottom);
            EXPECT_EQ(outer.left, outer.right);
            EXPECT_EQ(outer.top, outer.left);
            EXPECT_LT(outer.top, inner.top) << "a border darker than the box inside it";
        }
    }
    EXPECT_EQ(withEdge, GetParam() == IDD_PLAYER ? 8 : 0);
}

INSTANTIATE_TEST_SUITE_P(BothDialogs, DialogLayoutTest, ::testing::Values(IDD_PLAYER, IDD_ABOUT),
                         [](const auto& row) { return row.param == IDD_PLAYER ? "Player" : "About"; });

TEST(PlayerLayout, ButtonsOnTopDisplayInTheMiddleQuitAndSliderAtTheBottom) {
    QtWindowSystem ws(ZentropeResources());
    ShownDialog shown(ws, IDD_PLAYER);
    const DialogWindow* w = shown.window();
    auto at = [w](int id) { return w->control(id)->geometry(); };

    // Edges that meet in dialog units meet in pixels, give or take the rounding of each.
    auto near = [](int a, int b) { return std::abs(a - b) <= 1; };

    // The transport buttons side by side, each touching the next.
    const int row[] = {IDC_PLAY, IDC_PAUSE, IDC_STOP, IDC_STEP};
    for (std::size_t i = 0; i + 1 < std::size(row); ++i) {
        EXPECT_EQ(at(row[i]).top(), at(row[i + 1]).top());
        EXPECT_PRED2(near, at(row[i]).right() + 1, at(row[i + 1]).left()) << row[i];
    }
    // "..." and the path box to their right, on the same line, the path box touching "...".
    EXPECT_GT(at(IDC_BROWSE).left(), at(IDC_STEP).right());
    EXPECT_EQ(at(IDC_BROWSE).top(), at(IDC_PLAY).top());
    EXPECT_EQ(at(IDC_PATH_EDIT).top(), at(IDC_BROWSE).top());
    EXPECT_GT(at(IDC_PATH_EDIT).left(), at(IDC_BROWSE).right());
    EXPECT_LE(at(IDC_PATH_EDIT).left() - at(IDC_BROWSE).right(), 3) << "a gap of one dialog unit";

    // The display fills the middle, between the two rows, as wide as the rows.
    const QRect display = at(IDC_FRAME_EDIT);
    EXPECT_GE(display.top(), at(IDC_PLAY).bottom() - 2);
    EXPECT_LE(display.bottom(), at(IDOK).top());
    EXPECT_EQ(display.left(), at(IDC_PLAY).left());
    EXPECT_PRED2(near, display.right(), at(IDC_PATH_EDIT).right());
    EXPECT_PRED2(near, display.right(), at(IDC_DELAY_SLIDER).right());
    EXPECT_GT(display.height(), w->height() * 3 / 4);

    // The bottom row, left to right: "&Quitter", "lenteur:", the slider, on one line.
    EXPECT_LT(at(IDOK).right(), at(IDC_DELAY_LABEL).left());
    EXPECT_LE(at(IDC_DELAY_LABEL).left(), at(IDC_DELAY_SLIDER).left());
    for (int id : {IDC_DELAY_LABEL, IDC_DELAY_SLIDER}) {
        EXPECT_LE(std::abs(at(id).center().y() - at(IDOK).center().y()), 3) << id;
    }
    // The ink of the label's text reaches at most into the one-unit overlap the template gives
    // the label and the slider, where the slider draws only the rounded end of its groove.
    const auto* label = controlOf<QLabel>(w, IDC_DELAY_LABEL);
    const int inkRight =
        at(IDC_DELAY_LABEL).left() + label->fontMetrics().boundingRect(label->text()).right();
    EXPECT_LE(inkRight - at(IDC_DELAY_SLIDER).left(), 2);
}

TEST(PlayerLayout, FrameDisplayUsesAFixedPitchFontOf140TenthsOfAPoint) {
    QtWindowSystem ws(ZentropeResources());
    ShownDialog shown(ws, IDD_PLAYER);
    const auto* display = controlOf<FrameDisplay>(shown.window(), IDC_FRAME_EDIT);
    ASSERT_NE(display, nullptr);
    const int dpi = ws.GetDeviceCaps(LOGPIXELSY);
    EXPECT_EQ(display->font().pixelSize(), dpi * 140 / 720);
    EXPECT_EQ(offGridGlyphs(display->font()), QString()) << "every glyph on the cell grid";
    // Lucida Console where it is installed, else the monospace family fontconfig prefers; a run
    // with a font set of its own names the family it must get.
    const QString family = QFontInfo(display->font()).family();
    const QString monospace = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    EXPECT_EQ(family,
              QFontDatabase::families().contains(QStringLiteral("Lucida Console"), Qt::CaseInsensitive)
                  ? QStringLiteral("Lucida Console")
                  : monospace);
    if (const char* expected = std::getenv("ZENTROPE_TEST_MONOSPACE")) {
        EXPECT_EQ(family, QString::fromUtf8(expected)) << "the font set of this run";
    }
    // Only the display has it: the other controls keep the dialog's font.
    EXPECT_EQ(shown.window()->control(IDC_PATH_EDIT)->font(), ws.dialogFont());
    EXPECT_EQ(shown.window()->control(IDOK)->font(), ws.dialogFont());

    const QSize cells = display->visibleCells();
    std::cout << "[ info ] frame display at " << dpi << " dpi: " << cells.width() << " columns x "
              << cells.height() << " rows, font " << QFontInfo(display->font()).family().toStdString() << " "
              << display->font().pixelSize() << " px; dialog base units " << shown.window()->units().baseX()
              << "x" << shown.window()->units().baseY() << "\n";
    EXPECT_GE(cells.width(), 60);
    EXPECT_GE(cells.height(), 15);
}
