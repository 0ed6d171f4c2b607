#include "DialogWindow.h"

#include "ControlTable.h"
#include "Dispatch.h"
#include "SystemMenu.h"
#include "WindowHandle.h"
#include "WindowTimer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QWindow>

DialogWindow::DialogWindow(CWnd& wnd, const DLGTEMPLATE& tmpl, const RESOURCES& resources, const QFont& font,
                           QWidget* parent)
    : QDialog(parent), m_wnd(wnd), m_templateId(tmpl.id), m_units(font) {
    setFont(font);
    setWindowTitle(QString::fromUtf8(tmpl.caption));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (tmpl.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    setFixedSize(m_units.toPixels(tmpl.cx, tmpl.cy));

    m_systemMenu = std::make_unique<SystemMenu>(this, tmpl.style & WS_SYSMENU,
                                                [this](UINT command) { send(WM_SYSCOMMAND, command); });

    const auto sendToCode = [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return send(message, wParam, lParam);
    };
    for (const DLGITEMTEMPLATE& item : tmpl.items) {
        DialogControl* control = createControl(ControlSite{item, resources, this, sendToCode});
        QWidget* widget = control->widget();
        widget->setGeometry(m_units.toPixels(item.x, item.y, item.cx, item.cy));
        if (item.kind == ControlKind::Static) widenToText(qobject_cast<QLabel*>(widget));
        widget->setVisible(item.style & WS_VISIBLE);
        if (item.style & WS_TABSTOP) {
            widget->setFocusPolicy(Qt::StrongFocus);
            if (!m_firstTabStop) m_firstTabStop = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        m_controls.push_back({item.id, widget, control});
        widget->installEventFilter(this);
    }
    // Where controls overlap, the first one of the template is on top; lowering each in
    // template order leaves the first on top. The tab order stays the creation order.
    for (const Control& control : m_controls) control.widget->lower();
}

DialogWindow::~DialogWindow() = default;

void DialogWindow::widenToText(QLabel* label) {
    // The templates were measured with another font; a static text that would lose its last
    // letters grows to the right instead, within the dialog. It paints under the controls that
    // follow it, and those leave their background unpainted, so the text stays readable.
    if (!label) return;
    int needed = 0;
    for (const QString& line : label->text().split(u'\n')) {
        needed = std::max(needed, label->fontMetrics().horizontalAdvance(line));
    }
    const int room = width() - label->x();
    if (needed > label->width()) label->resize(std::min(needed, room), label->height());
}

QWidget* DialogWindow::control(int id) const {
    for (const Control& control : m_controls) {
        if (control.id == id) return control.widget;
    }
    return nullptr;
}

int DialogWindow::controlId(const QWidget* widget) const {
    for (const Control& control : m_controls) {
        if (control.widget == widget) return control.id;
    }
    return 0;
}

LRESULT DialogWindow::send(UINT message, WPARAM wParam, LPARAM lParam) {
    return AfxCallWndProc(m_wnd, message, wParam, lParam);
}

// --- system menu ----------------------------------------------------------------------------------

QMenu* DialogWindow::systemMenu() const {
    return m_systemMenu->menu();
}

bool DialogWindow::appendMenuItem(bool separator, UINT_PTR command, const QString& text) {
    if (!m_systemMenu->menu()) return false;
    m_systemMenu->appendItem(separator, command, text);
    return true;
}

void DialogWindow::showSystemMenu(const QPoint& globalPos) {
    m_systemMenu->show(globalPos);
}

void DialogWindow::defaultSysCommand(UINT command) {
    switch (command & 0xFFF0) {
        case SC_CLOSE:
            send(WM_CLOSE);
            break;
        case SC_MOVE:
            // The window manager moves the window; where it refuses, nothing happens.
            if (QWindow* window = windowHandle()) window->startSystemMove();
            break;
        default:
            break;
    }
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        m_systemMenu->noteContextMenu(static_cast<QContextMenuEvent*>(event));
    }
    return QDialog::eventFilter(watched, event);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    m_systemMenu->onContextMenu(event);
}

// --- keyboard and closing -------------------------------------------------------------------------

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    if (m_systemMenu->onKey(event)) return;
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        send(WM_COMMAND, MAKEWPARAM(ID_HELP, BN_CLICKED), 0);
        return;
    }
    QDialog::keyPressEvent(event);  // Enter presses the default button; Escape calls reject()
}

void DialogWindow::reject() {
    // Escape is the cancel command; our code decides whether and how the dialog ends.
    send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // The close box and Alt+F4 are the system menu's close command; the dialog only goes
    // when our code ends it.
    event->ignore();
    if (!m_ended) send(WM_SYSCOMMAND, SC_CLOSE, 0);
}

// --- timers ---------------------------------------------------------------------------------------

void DialogWindow::setWindowTimer(UINT_PTR id, UINT milliseconds) {
    WindowTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new WindowTimer([this, id] { send(WM_TIMER, id, 0); }, this);
    }
    timer->start(static_cast<int>(std::min<UINT>(milliseconds, INT_MAX)));
}

void DialogWindow::killWindowTimer(UINT_PTR id) {
    if (WindowTimer* timer = m_timers.value(id)) timer->stop();
}

bool DialogWindow::isWindowTimerActive(UINT_PTR id) const {
    const WindowTimer* timer = m_timers.value(id);
    return timer && timer->isActive();
}

// --- modal loop -----------------------------------------------------------------------------------

void DialogWindow::setInitialFocus() {
    if (m_firstTabStop) m_firstTabStop->setFocus(Qt::OtherFocusReason);
}

void DialogWindow::centre() {
    QRect area;
    if (const QWidget* owner = parentWidget()) {
        area = owner->window()->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isNull()) return;
    // The frame is what gets centred; with the native window made, the platform knows its
    // margins where it can (a window manager may only tell later).
    winId();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

INT_PTR DialogWindow::runModal() {
    if (!m_ended) {
        centre();
        exec();
        // The owner gets the keyboard back, with or without a window manager to see to it.
        if (QWidget* owner = parentWidget(); owner && owner->isVisible()) owner->activateWindow();
    }
    return m_result;
}

void DialogWindow::endDialog(INT_PTR result) {
    m_result = result;
    m_ended = true;
    // Like the old platform, the dialog hides at once but lives on until our code destroys it;
    // its timers, children of the window, go with it then.
    done(static_cast<int>(result));
}

// --- painting -------------------------------------------------------------------------------------

void DialogWindow::paintEvent(QPaintEvent* event) {
    m_inPaintEvent = true;
    send(WM_PAINT);
    endPaint();
    m_inPaintEvent = false;
    QDialog::paintEvent(event);
}

QPainter* DialogWindow::beginPaint() {
    if (!m_inPaintEvent) return nullptr;  // Qt paints a widget only from its paint event
    if (!m_painter) m_painter = std::make_unique<QPainter>(this);
    return m_painter.get();
}

void DialogWindow::endPaint() {
    m_painter.reset();
}
