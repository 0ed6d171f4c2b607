/*
 * Gives a QSlider the trackbar's behaviour. A proxy style it owns decides which mouse buttons
 * page, setTrackRange keeps the page step at a fifth of the range, the navigation keys map to
 * slider actions, and the TBM_ messages read or set the position and range. A left press followed
 * by its release emits releasedCapture, which create() turns into a WM_NOTIFY carrying
 * NM_RELEASEDCAPTURE and the control's id, sent through the site's send function. The client edge
 * is painted after the slider itself.
 */
#include "TrackBar.h"

#include "ClientEdge.h"
#include "ControlTable.h"
#include "QtText.h"
#include "TrackBarStyle.h"
#include "WindowHandle.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {
constexpr int kPageFraction = 5;
}

TrackBar::TrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent), m_style(new TrackBarStyle) {
    // Parented to the slider so it is deleted with it, since setStyle does not take ownership of
    // the style.
    m_style->setParent(this);
    setStyle(m_style);
    setTickPosition(QSlider::NoTicks);
    setSingleStep(1);
    // Sets the first page step from QSlider's default range: 0..99 gives (99 - 0) / 5 = 19.
    setTrackRange(minimum(), maximum());
}

TrackBar::~TrackBar() {
    // The style must outlive every use the base class makes of it.
    setStyle(nullptr);
}

DialogControl* TrackBar::create(const ControlSite& site) {
    auto* slider = new TrackBar(site.parent);
    slider->setClientEdge(ClientEdge::wanted(site.item.exStyle));
    QObject::connect(slider, &TrackBar::releasedCapture, slider,
                     [slider, send = site.send, id = site.item.id] {
                         // The header lives on the stack only for the send call, so its pointer is
                         // valid only while send runs.
                         NMHDR header{hwndOf(slider), static_cast<UINT_PTR>(id), NM_RELEASEDCAPTURE};
                         send(WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&header));
                     });
    return slider;
}

CString TrackBar::windowText() const {
    return toCString(windowTitle().toUtf8());
}

void TrackBar::setWindowText(const CString& text) {
    setWindowTitle(fromUtf8(text));
}

LRESULT TrackBar::windowMessage(UINT msg, WPARAM, LPARAM lParam) {
    // Only the set messages use this value; TBM_GETPOS ignores lParam.
    const int value = static_cast<int>(lParam);
    switch (msg) {
        case TBM_GETPOS:
            return this->value();
        case TBM_SETPOS:
            setValue(value);
            return 0;
        case TBM_SETRANGEMIN:
            // Raising the minimum above the maximum pulls the maximum up with it. A minimum of 50
            // on 0..20 gives 50..50, with a page step of max(1, 0 / 5) = 1.
            setTrackRange(value, std::max(value, maximum()));
            return 0;
        case TBM_SETRANGEMAX:
            // Lowering the maximum below the minimum pulls the minimum down with it: a maximum of
            // -10 on 0..100 gives -10..-10.
            setTrackRange(std::min(value, minimum()), value);
            return 0;
        default:
            return 0;
    }
}

void TrackBar::setTrackRange(int minimum, int maximum) {
    setRange(minimum, maximum);
    // Reads the range back as QSlider stored it. 0..100 gives a page step of 20, while 0..3 gives
    // 3 / 5 = 0, which is raised to 1.
    setPageStep(std::max(1, (this->maximum() - this->minimum()) / kPageFraction));
}

void TrackBar::setClientEdge(bool on) {
    m_clientEdge = on;
    update();
}

void TrackBar::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    // Over the slider's outer pixels, where the groove and handle leave the background.
    if (m_clientEdge) ClientEdge::paint(this);
}

void TrackBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        // Handled here rather than in QSlider, so these keys keep this fixed direction whatever
        // the base class would do with them.
        case Qt::Key_Left:
        case Qt::Key_Up:
            triggerAction(SliderSingleStepSub);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            triggerAction(SliderSingleStepAdd);
            break;
        case Qt::Key_PageUp:
            triggerAction(SliderPageStepSub);
            break;
        case Qt::Key_PageDown:
            triggerAction(SliderPageStepAdd);
            break;
        case Qt::Key_Home:
            triggerAction(SliderToMinimum);
            break;
        case Qt::Key_End:
            triggerAction(SliderToMaximum);
            break;
        default:
            // Every other key, Tab for instance, is left to QSlider, which decides whether to
            // accept it.
            QSlider::keyPressEvent(event);
            return;
    }
    // Accepted so the key does not travel on to the parent dialog.
    event->accept();
}

void TrackBar::mousePressEvent(QMouseEvent* event) {
    QSlider::mousePressEvent(event);
    // Only the left button sets the flag. It is set after the base class has taken the press, so a
    // groove click counts as well as a handle drag.
    if (event->button() == Qt::LeftButton) m_captured = true;
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_captured) {
        // Cleared before the signal goes out, so a later release with no press of its own emits
        // nothing.
        m_captured = false;
        emit releasedCapture();
    }
}
