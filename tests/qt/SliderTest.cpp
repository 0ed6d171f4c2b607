// The delay slider moves the trackbar's way and tells the player only when the mouse lets go.
#include "PlayerSession.h"

#include "TrackBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace {

struct KeyCase {
    const char* name;
    Qt::Key key;
    int expected;  // from 30 within 10..500, page 98
};

// Rows print as their names in test listings.
void PrintTo(const KeyCase& row, std::ostream* os) {
    *os << row.name;
}

class SliderKeyTest : public ::testing::TestWithParam<KeyCase> {};

// The main dialog created and shown without a modal loop, the slider focused.
class ShownPlayer {
public:
    // Create rather than DoModal, so each test sends its own key and mouse events and then
    // returns. The wait makes sure the window is active before the slider takes the focus.
    ShownPlayer() {
        dlg.Create();
        window()->show();
        window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
        slider()->setFocus();
    }
    // Destroys the dialog's window so that no visible window outlives the test.
    ~ShownPlayer() { dlg.DestroyWindow(); }
    DialogWindow* window() const { return windowOf(ws, dlg); }
    TrackBar* slider() const { return controlOf<TrackBar>(window(), IDC_DELAY_SLIDER); }

    QtWindowSystem ws{ZentropeResources()};
    CAnimDlg dlg{ws};
};

// Asks the widget's style where it draws the handle. The option is filled from the slider's
// current range, position and steps, so the drag starts on the handle whatever the style.
QPoint handleCentre(const TrackBar* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

}  // namespace

TEST_P(SliderKeyTest, KeysMoveItButTellThePlayerNothing) {
    const KeyCase& c = GetParam();
    ShownPlayer p;
    ASSERT_EQ(p.slider()->value(), 30);
    ASSERT_EQ(p.slider()->minimum(), 10);
    ASSERT_EQ(p.slider()->maximum(), 500);
    QTest::keyClick(p.slider(), c.key);
    EXPECT_EQ(p.slider()->value(), c.expected);
    // Keys change the value only; the player's delay is set on a mouse release.
    EXPECT_EQ(p.dlg.m_nDelay, 30u) << "a key must not reach OnDelayReleased";
}

// From 30: Left and Up go down one to 29, and Right and Down go up one to 31. PageUp gives 30 -
// 98, clamped to 10; PageDown gives 30 + 98 = 128; Home and End give the two ends.
INSTANTIATE_TEST_SUITE_P(
    Keys, SliderKeyTest,
    ::testing::Values(KeyCase{"Left", Qt::Key_Left, 29}, KeyCase{"Up", Qt::Key_Up, 29},
                      KeyCase{"Right", Qt::Key_Right, 31}, KeyCase{"Down", Qt::Key_Down, 31},
                      KeyCase{"PageUp", Qt::Key_PageUp, 10}, KeyCase{"PageDown", Qt::Key_PageDown, 128},
                      KeyCase{"Home", Qt::Key_Home, 10}, KeyCase{"End", Qt::Key_End, 500}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Slider, AGrooveClickPagesTowardTheClickAndTellsThePlayerOnRelease) {
    ShownPlayer p;
    TrackBar* slider = p.slider();
    const QPoint farRight(slider->width() - 4, slider->height() / 2);
    // A press on the groove near the right end moves one page toward the click: 30 + 98 = 128.
    QTest::mousePress(slider, Qt::LeftButton, {}, farRight);
    EXPECT_EQ(slider->value(), 128) << "one page toward the click, not a jump to it";
    EXPECT_EQ(p.dlg.m_nDelay, 30u) << "nothing before the button is released";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, farRight);
    EXPECT_EQ(p.dlg.m_nDelay, 128u);
}

TEST(Slider, ADragTellsThePlayerWhereItWasLetGo) {
    ShownPlayer p;
    TrackBar* slider = p.slider();
    const QPoint start = handleCentre(slider);
    const QPoint end(slider->width() / 2, start.y());
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    // The handle is dragged in two moves, the first 20 pixels past the press point.
    QTest::mouseMove(slider, QPoint(start.x() + 20, start.y()));
    QTest::mouseMove(slider, end);
    EXPECT_EQ(p.dlg.m_nDelay, 30u);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, end);
    // Half the width lands near the middle of 10..500, about 255; the margins and the handle width
    // keep it from being exact.
    EXPECT_GT(slider->value(), 200);
    EXPECT_LT(slider->value(), 300);
    EXPECT_EQ(p.dlg.m_nDelay, static_cast<UINT>(slider->value()));
}

TEST(Slider, OtherButtonsAreNotTakenAndTellNothing) {
    ShownPlayer p;
    TrackBar* slider = p.slider();
    // Right and middle clicks on the groove move nothing, so they set no delay.
    QTest::mouseClick(slider, Qt::RightButton, {}, QPoint(slider->width() - 4, slider->height() / 2));
    QTest::mouseClick(slider, Qt::MiddleButton, {}, QPoint(slider->width() - 4, slider->height() / 2));
    EXPECT_EQ(slider->value(), 30);
    EXPECT_EQ(p.dlg.m_nDelay, 30u);
}
