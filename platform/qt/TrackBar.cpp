#include "TrackBar.h"

#include "TrackBarStyle.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {
constexpr int kPageFraction = 5;
}

TrackBar::TrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent), m_style(new TrackBarStyle) {
    m_style->setParent(this);
    setStyle(m_style);
    setTickPosition(QSlider::NoTicks);
    setSingleStep(1);
    setTrackRange(minimum(), maximum());
}

TrackBar::~TrackBar() {
    // The style must outlive every use the base class makes of it.
    setStyle(nullptr);
}

void TrackBar::setTrackRange(int minimum, int maximum) {
    setRange(minimum, maximum);
    setPageStep(std::max(1, (this->maximum() - this->minimum()) / kPageFraction));
}

void TrackBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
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
            QSlider::keyPressEvent(event);
            return;
    }
    event->accept();
}

void TrackBar::mousePressEvent(QMouseEvent* event) {
    QSlider::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) m_captured = true;
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_captured) {
        m_captured = false;
        emit releasedCapture();
    }
}
