#include "DialogWindow.h"

#include "Dispatch.h"
#include "FrameDisplay.h"
#include "PaletteIcon.h"
#include "PushButton.h"
#include "TrackBar.h"
#include "WindowHandle.h"
#include "WindowTimer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {

// A static text shows "&&" as "&" and drops a lone "&", unless it asks for no prefix.
QString staticText(const char* text, DWORD style) {
    const QString raw = QString::fromUtf8(text);
    if (style & SS_NOPREFIX) return raw;
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'&') {
            if (i + 1 < raw.size() && raw[i + 1] == u'&') out += u'&';
            ++i;
            if (i < raw.size() && raw[i] != u'&') out += raw[i];
            continue;
        }
        out += raw[i];
    }
    return out;
}

}  // namespace

DialogWindow::DialogWindow(CWnd& wnd, const DLGTEMPLATE& tmpl, const RESOURCES& resources, const QFont& font,
                           QWidget* parent)
    : QDialog(parent), m_wnd(wnd), m_templateId(tmpl.id), m_units(font) {
    setFont(font);
    setWindowTitle(QString::fromUtf8(tmpl.caption));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (tmpl.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    setFixedSize(m_units.toPixels(tmpl.cx, tmpl.cy));

    if (tmpl.style & WS_SYSMENU) {
        m_systemMenu = new QMenu(this);
        m_systemMenu->addAction(tr("&Déplacer"))->setData(QVariant::fromValue<uint>(SC_MOVE));
        m_systemMenu->addAction(tr("&Fermer\tAlt+F4"))->setData(QVariant::fromValue<uint>(SC_CLOSE));
    }

    for (const DLGITEMTEMPLATE& item : tmpl.items) {
        QWidget* widget = createControl(item, resources);
        widget->setGeometry(m_units.toPixels(item.x, item.y, item.cx, item.cy));
        if (item.kind == ControlKind::Static) widenToText(qobject_cast<QLabel*>(widget));
        widget->setVisible(item.style & WS_VISIBLE);
        if (item.style & WS_TABSTOP) {
            widget->setFocusPolicy(Qt::StrongFocus);
            if (!m_firstTabStop) m_firstTabStop = widget;
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
        m_controls.emplace_back(item.id, widget);
        widget->installEventFilter(this);
    }
    // Where controls overlap, the first one of the template is on top; lowering each in
    // template order leaves the first on top. The tab order stays the creation order.
    for (auto& [id, widget] : m_controls) widget->lower();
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

QWidget* DialogWindow::createControl(const DLGITEMTEMPLATE& item, const RESOURCES& resources) {
    switch (item.kind) {
        case ControlKind::PushButton: {
            auto* button = new PushButton(QString::fromUtf8(item.text), this);
            button->setAutoDefault(true);
            button->setDefault(item.style & BS_DEFPUSHBUTTON);
            connect(button, &QPushButton::clicked, this,
                    [this, button, id = item.id] { sendCommand(id, button); });
            return button;
        }
        case ControlKind::Edit: {
            if (item.style & ES_MULTILINE) {
                auto* display = new FrameDisplay(this);
                display->setReadOnly(item.style & ES_READONLY);
                return display;
            }
            auto* edit = new QLineEdit(QString::fromUtf8(item.text), this);
            edit->setReadOnly(item.style & ES_READONLY);
            edit->setFrame(item.style & WS_BORDER || item.exStyle & WS_EX_CLIENTEDGE);
            return edit;
        }
        case ControlKind::Static: {
            auto* label = new QLabel(staticText(item.text, item.style), this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::StaticIcon: {
            auto* label = new QLabel(this);
            if (const ICONRESOURCE* icon = resources.FindIcon(item.iconId); icon && !icon->images.empty()) {
                label->setPixmap(QPixmap::fromImage(PaletteIcon::toImage(*icon, icon->images.front())));
            }
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::Trackbar: {
            auto* slider = new TrackBar(this);
            connect(slider, &TrackBar::releasedCapture, this, [this, slider, id = item.id] {
                NMHDR header{hwndOf(slider), static_cast<UINT_PTR>(id), NM_RELEASEDCAPTURE};
                send(WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&header));
            });
            return slider;
        }
    }
    return new QWidget(this);
}

QWidget* DialogWindow::control(int id) const {
    for (const auto& [controlId, widget] : m_controls) {
        if (controlId == id) return widget;
    }
    return nullptr;
}

int DialogWindow::controlId(const QWidget* widget) const {
    for (const auto& [id, control] : m_controls) {
        if (control == widget) return id;
    }
    return 0;
}

LRESULT DialogWindow::send(UINT message, WPARAM wParam, LPARAM lParam) {
    return AfxCallWndProc(m_wnd, message, wParam, lParam);
}

void DialogWindow::sendCommand(int id, QWidget* from) {
    send(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(id), BN_CLICKED), static_cast<LPARAM>(hwndOf(from)));
}

// --- system menu ----------------------------------------------------------------------------------

bool DialogWindow::appendMenuItem(bool separator, UINT_PTR command, const QString& text) {
    if (!m_systemMenu) return false;
    if (separator) {
        m_systemMenu->addSeparator();
    } else {
        m_systemMenu->addAction(text)->setData(QVariant::fromValue<uint>(static_cast<uint>(command)));
    }
    return true;
}

void DialogWindow::showSystemMenu(const QPoint& globalPos) {
    if (!m_systemMenu) return;
    const QAction* chosen = m_systemMenu->exec(globalPos);
    if (chosen && !chosen->isSeparator()) {
        send(WM_SYSCOMMAND, chosen->data().toUInt(), 0);
    }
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
    // A keyboard menu that reaches a control (an edit shows its own) counts as shown too.
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        m_keyboardMenuShown = true;
    }
    return QDialog::eventFilter(watched, event);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_systemMenu) {
        event->ignore();
        return;
    }
    QPoint pos = event->globalPos();
    if (event->reason() != QContextMenuEvent::Mouse) {
        m_keyboardMenuShown = true;
        const QWidget* focus = focusWidget() ? focusWidget() : this;
        pos = focus->mapToGlobal(QPoint(0, focus->height()));
    }
    showSystemMenu(pos);
}

// --- keyboard and closing -------------------------------------------------------------------------

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        // Some platforms (xcb) turn the Menu key into a context-menu event of their own before
        // the key arrives; then a menu has been shown already, by the dialog or by an edit.
        const bool shown = m_keyboardMenuShown && event->key() == Qt::Key_Menu;
        m_keyboardMenuShown = false;
        if (!shown) {
            QWidget* target = focusWidget() ? focusWidget() : this;
            QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(0, target->height()),
                                        target->mapToGlobal(QPoint(0, target->height())));
            QCoreApplication::sendEvent(target, &menuEvent);
            m_keyboardMenuShown = false;
        }
        return;
    }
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
