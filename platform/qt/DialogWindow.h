// DialogWindow: a dialog built from a template of the resources, and the door through which its
// events reach our code.
//
// Implemented:  [x] the controls of the template, in its order (which is the tab order), placed
//                   in dialog units of the system sans at 8 pt; the first control on top
//               [x] a static text wider than its place (our fonts are not the templates')
//                   grows to the right rather than lose letters
//               [x] caption, fixed size, no minimise or maximise box; centred when it opens
//               [x] each control made by the control table (ControlTable.cpp), one class a
//                   kind: push buttons, the path box, the frame display, static texts and
//                   icons, the trackbar
//               [x] clicks, slider releases, timer ticks, painting, the close box, Escape, F1
//                   and the system menu all go to our code through AfxCallWndProc
//               [x] window timers: one WindowTimer per id (a fixed schedule, never re-entered);
//                   setting an id again restarts it
//               [x] the system menu stand-in (SystemMenu) when the template asks for one
//               [x] a modal loop ended by endDialog with any result
// Not provided: [ ] modeless dialogs, resizing, dialog-unit fonts other than the system sans,
//               [ ] the styles no template of ours uses.
#pragma once

#include "DialogUnits.h"
#include "Resources.h"

#include <QDialog>
#include <QHash>

#include <memory>
#include <utility>
#include <vector>

class CWnd;
class DialogControl;
class QLabel;
class QMenu;
class QPainter;
class SystemMenu;
class WindowTimer;

class DialogWindow : public QDialog {
    Q_OBJECT
public:
    DialogWindow(CWnd& wnd, const DLGTEMPLATE& tmpl, const RESOURCES& resources, const QFont& font,
                 QWidget* parent);
    ~DialogWindow() override;

    CWnd& wnd() const { return m_wnd; }
    UINT templateId() const { return m_templateId; }
    const DialogUnits& units() const { return m_units; }

    // The controls in template order, with their ids.
    struct Control {
        int id;
        QWidget* widget;
        DialogControl* control;
    };
    const std::vector<Control>& controls() const { return m_controls; }
    QWidget* control(int id) const;
    int controlId(const QWidget* widget) const;

    // The system menu; null when the template asks for none.
    QMenu* systemMenu() const;
    bool appendMenuItem(bool separator, UINT_PTR command, const QString& text);
    void showSystemMenu(const QPoint& globalPos);

    void setWindowTimer(UINT_PTR id, UINT milliseconds);
    void killWindowTimer(UINT_PTR id);
    bool isWindowTimerActive(UINT_PTR id) const;

    void setInitialFocus();
    INT_PTR runModal();
    void endDialog(INT_PTR result);
    bool isEnded() const { return m_ended; }

    // The painter of the paint event that is being handled; null outside one.
    QPainter* beginPaint();
    QPainter* painter() const { return m_painter.get(); }
    void endPaint();

    // What the window system does with a system command our code leaves alone.
    void defaultSysCommand(UINT command);

    // Hands a message to our code; every event goes through here.
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void widenToText(QLabel* label);
    void centre();

    CWnd& m_wnd;
    UINT m_templateId;
    DialogUnits m_units;
    std::vector<Control> m_controls;
    QWidget* m_firstTabStop = nullptr;
    std::unique_ptr<SystemMenu> m_systemMenu;
    QHash<UINT_PTR, WindowTimer*> m_timers;
    std::unique_ptr<QPainter> m_painter;
    bool m_inPaintEvent = false;
    bool m_ended = false;
    INT_PTR m_result = 0;
};
