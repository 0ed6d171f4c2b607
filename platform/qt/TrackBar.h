// TrackBar: a horizontal slider that behaves like the old trackbar control.
//
// Implemented:  [x] range and position; line step 1, page step a fifth of the range
//               [x] keys the trackbar's way: Left/Up -1, Right/Down +1, Page Up -page,
//                   Page Down +page, Home the minimum, End the maximum
//               [x] a groove click pages toward the click (TrackBarStyle)
//               [x] releasedCapture() when the left button that the slider took on press is
//                   released: after a drag or a groove click, never from a key; it is sent
//                   to the dialog as the NM_RELEASEDCAPTURE notification of its id
//               [x] TBM_GETPOS, TBM_SETPOS, TBM_SETRANGEMIN, TBM_SETRANGEMAX; it takes no
//                   typed characters
//               [x] the sunken client edge when its template row asks for it
// Not provided: [ ] tick marks, vertical orientation, selection range, buddy windows.
#pragma once

#include "DialogControl.h"

#include <QSlider>

struct ControlSite;

class TrackBarStyle;

class TrackBar : public QSlider, public DialogControl {
    Q_OBJECT
public:
    explicit TrackBar(QWidget* parent = nullptr);
    ~TrackBar() override;

    static DialogControl* create(const ControlSite& site);

    void setTrackRange(int minimum, int maximum);

    QWidget* widget() override { return this; }
    CString windowText() const override;
    void setWindowText(const CString& text) override;
    LRESULT windowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool takesTypedCharacters() const override { return false; }

    void setClientEdge(bool on);
    bool hasClientEdge() const { return m_clientEdge; }

signals:
    void releasedCapture();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TrackBarStyle* m_style;
    bool m_clientEdge = false;
    bool m_captured = false;  // the left button was pressed on the slider and is still down
};
