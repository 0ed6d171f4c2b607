/*
 * Shows frames as a cheaply redrawn raster and brings in a hidden FrameEditor only when the user
 * works in the box. setFrameText hands the lines to FrameRaster, repaints only the damaged rows
 * and puts the editor back out. Clicks, keys, context menus and focus call swapIn and forward the
 * event to the editor, while this widget keeps the real keyboard focus and tells the editor about
 * focus with synthetic events. m_editorSynced records whether the editor holds the current lines;
 * editor() fills it only when needed. Events that the editor leaves unhandled come back through
 * event(), which passes them on to the dialog.
 */
#include "FrameDisplay.h"

#include "ControlTable.h"
#include "FrameEditor.h"
#include "FrameText.h"
#include "QtText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace {

// Keys that belong to the dialog or to nobody: they never bring the edit in.
bool isDialogKey(const QKeyEvent* event) {
    // These keys are ignored by keyPressEvent, so they reach the dialog without bringing the edit
    // in: Enter presses the default button, Escape cancels, and F1 asks for help.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return !(event->modifiers() & Qt::ControlModifier);  // Ctrl+Enter breaks the line
        case Qt::Key_Escape:
        case Qt::Key_Menu:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            // Any function key from F1 to F35, whose Qt key codes are consecutive.
            return event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35;
    }
}

// The event types that event() turns back while forwarding; paint, focus and child events are
// still handled as usual.
bool isInputEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

}  // namespace

FrameDisplay::FrameDisplay(QWidget* parent) : QFrame(parent), m_raster(FrameEditor::kTabColumns) {
    // Made here, not in the initialiser list: the new child sends ChildAdded to event(), which
    // reads m_forwarding, and that is set only once every member has been initialised.
    m_editor = new FrameEditor(this);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers the whole widget with the raster image and the border, so Qt need not
    // clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
    setBackgroundRole(QPalette::Base);
    // The drawn view is in front until swapIn.
    m_editor->hide();
}

FrameDisplay::~FrameDisplay() = default;

DialogControl* FrameDisplay::create(const ControlSite& site) {
    auto* display = new FrameDisplay(site.parent);
    // The template's ES_READONLY bit alone decides whether the box is read-only.
    display->setReadOnly(site.item.style & ES_READONLY);
    return display;
}

// --- the frame ----------------------------------------------------------------------------------

void FrameDisplay::setFrameText(std::string_view bytes) {
    QStringList lines = FrameText::splitLines(bytes);
    // Putting the editor out shows the new frame and drops what was typed; clearing the sync flag
    // makes the next editor() call refill it.
    swapOut();
    m_editorSynced = false;
    // After a change of size, font or pixel ratio, the lines are held, the whole raster is rebuilt
    // and everything is repainted. Otherwise setLines reports only the rows that changed.
    if (!rasterIsCurrent()) {
        m_raster.holdLines(std::move(lines));
        rebuild();
        update();
    } else {
        for (const FrameRaster::RowDamage& damaged : m_raster.setLines(std::move(lines))) {
            QRect damage = lineRect(damaged.row);
            // Each damaged row is repainted only up to its drawn right edge, converted to logical
            // pixels and rounded up. For example, rightPx 301 at ratio 2 gives ceil(150.5) = 151.
            damage.setWidth(
                std::min(damage.width(), static_cast<int>(std::ceil(damaged.rightPx / devicePixelRatioF()))));
            update(damage);
        }
    }
    emit frameReplaced();
}

QByteArray FrameDisplay::frameText() const {
    // While the editor is synced it holds the truth, typed text included; otherwise the raster's
    // lines are joined.
    if (m_editorSynced) return m_editor->frameText();
    return m_raster.lines().join(QStringLiteral("\r\n")).toUtf8();
}

QString FrameDisplay::toPlainText() const {
    if (m_editorSynced) return m_editor->toPlainText();
    return m_raster.lines().join(u'\n');
}

CString FrameDisplay::windowText() const {
    return toCString(frameText());
}

void FrameDisplay::setWindowText(const CString& text) {
    setFrameText(text.View());
}

bool FrameDisplay::isReadOnly() const {
    // The read-only state lives only on the editor, even while it is hidden; paintEvent reads it
    // to decide on the caret.
    return m_editor->isReadOnly();
}

void FrameDisplay::setReadOnly(bool readOnly) {
    m_editor->setReadOnly(readOnly);
}

QSize FrameDisplay::visibleCells() const {
    const QFontMetricsF metrics(font());
    const qreal margin = 2 * FrameEditor::kDocumentMargin;
    const QRect area = contentsRect();
    // Only whole cells count. For example, with 404 px of contents, margins totalling 4 and an 'M'
    // 8 px wide, there are 50 columns.
    return {static_cast<int>((area.width() - margin) / metrics.horizontalAdvance(u'M')),
            static_cast<int>((area.height() - margin) / metrics.lineSpacing())};
}

FrameEditor* FrameDisplay::editor() const {
    // The editor is filled only when first asked for after a new frame. The flag is mutable so
    // this const accessor can fill it.
    if (!m_editorSynced) {
        m_editor->setLines(m_raster.lines());
        m_editorSynced = true;
    }
    return m_editor;
}

QTextDocument* FrameDisplay::document() const {
    return editor()->document();
}

QTextCursor FrameDisplay::textCursor() const {
    return editor()->textCursor();
}

QScrollBar* FrameDisplay::horizontalScrollBar() const {
    return editor()->horizontalScrollBar();
}

QScrollBar* FrameDisplay::verticalScrollBar() const {
    return editor()->verticalScrollBar();
}

// --- swapping the edit in and out -----------------------------------------------------------------

void FrameDisplay::swapIn() {
    if (!m_editing) {
        editor();  // filled with the current frame
        // The editor covers the whole box, border included, and is raised above the drawn view;
        // updating the caret area removes the drawn caret.
        m_editor->setGeometry(rect());
        m_editor->show();
        m_editor->raise();
        m_editing = true;
        update(caretRect());
    }
    // This also runs when the editor is already in front but was not yet told about the focus.
    if (hasFocus() && !m_editorFocused) tellEditorFocus(true, Qt::OtherFocusReason);
}

void FrameDisplay::swapOut() {
    if (!m_editing) return;
    // The editor is told it lost the focus before it is hidden. Clearing m_mouseToEditor stops a
    // drag in progress from reaching a hidden editor.
    if (m_editorFocused) tellEditorFocus(false, Qt::OtherFocusReason);
    m_editor->hide();
    m_editing = false;
    m_mouseToEditor = false;
    update(caretRect());
}

void FrameDisplay::tellEditorFocus(bool in, Qt::FocusReason reason) {
    // The edit never holds the focus itself (hiding it would move the focus on); it is told,
    // so that it shows and blinks its caret and draws its selection as focused.
    QFocusEvent focus(in ? QEvent::FocusIn : QEvent::FocusOut, reason);
    QCoreApplication::sendEvent(m_editor, &focus);
    m_editorFocused = in;
}

void FrameDisplay::forward(QWidget* target, QEvent* event) {
    // What the edit leaves unhandled comes back up through us to the dialog; let it pass.
    m_forwarding = true;
    // The send is synchronous, so m_forwarding is set exactly while the editor handles the event.
    // Accepting the original event afterwards keeps Qt from passing it to the dialog a second
    // time.
    QCoreApplication::sendEvent(target, event);
    m_forwarding = false;
    event->accept();
}

void FrameDisplay::forwardMouse(QMouseEvent* event) {
    QWidget* viewport = m_editor->viewport();
    // The editor handles the mouse on its viewport, so the copy carries the position in the
    // viewport's coordinates.
    QMouseEvent copy(event->type(), viewport->mapFrom(this, event->position().toPoint()),
                     event->scenePosition(), event->globalPosition(), event->button(), event->buttons(),
                     event->modifiers());
    forward(viewport, &copy);
}

bool FrameDisplay::event(QEvent* event) {
    if (m_forwarding && isInputEvent(event->type())) {
        event->ignore();
        // An input event that the editor ignored arrives here while it is being forwarded.
        // Ignoring it and returning false lets Qt hand it on to the dialog.
        return false;
    }
    return QFrame::event(event);
}

void FrameDisplay::keyPressEvent(QKeyEvent* event) {
    if (isDialogKey(event)) {
        event->ignore();
        return;
    }
    swapIn();
    forward(m_editor, event);
}

void FrameDisplay::keyReleaseEvent(QKeyEvent* event) {
    // A release with the editor out belongs to nobody here.
    if (!m_editing) {
        event->ignore();
        return;
    }
    forward(m_editor, event);
}

void FrameDisplay::mousePressEvent(QMouseEvent* event) {
    swapIn();
    // Moves and the release that follow this press go to the editor until the release or until
    // swapOut.
    m_mouseToEditor = true;
    forwardMouse(event);
}

void FrameDisplay::mouseMoveEvent(QMouseEvent* event) {
    // A move without a forwarded press, such as hovering, is not the editor's.
    if (!m_editing || !m_mouseToEditor) {
        event->ignore();
        return;
    }
    forwardMouse(event);
}

void FrameDisplay::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_editing || !m_mouseToEditor) {
        event->ignore();
        return;
    }
    m_mouseToEditor = false;
    forwardMouse(event);
}

void FrameDisplay::mouseDoubleClickEvent(QMouseEvent* event) {
    swapIn();
    m_mouseToEditor = true;
    forwardMouse(event);
}

void FrameDisplay::contextMenuEvent(QContextMenuEvent* event) {
    // The edit's own menu, as a right-click or the Menu key in the edit would show.
    swapIn();
    // A right-click needs the viewport and its coordinates; the Menu key goes to the editor
    // itself.
    if (event->reason() == QContextMenuEvent::Mouse) {
        QWidget* viewport = m_editor->viewport();
        QContextMenuEvent copy(event->reason(), viewport->mapFrom(this, event->pos()), event->globalPos(),
                               event->modifiers());
        forward(viewport, &copy);
    } else {
        QContextMenuEvent copy(event->reason(), event->pos(), event->globalPos(), event->modifiers());
        forward(m_editor, &copy);
    }
}

void FrameDisplay::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    switch (event->reason()) {
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            // The window came back: the box is as it was left.
            if (m_editing) tellEditorFocus(true, event->reason());
            break;
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason: {
            // Tabbing into the box selects its whole text, caret at the end; a click places
            // the caret where it lands instead.
            swapIn();
            // A new cursor starts at position 0, so moving it to the end while keeping the anchor
            // selects everything.
            QTextCursor all(m_editor->document());
            all.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            m_editor->setTextCursor(all);
            break;
        }
        default:
            swapIn();  // focus given for editing: a click, a mnemonic, the program
    }
    // Repaints the drawn caret, which shows only while the box has the focus.
    update(caretRect());
}

void FrameDisplay::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    if (m_editorFocused) tellEditorFocus(false, event->reason());
    update(caretRect());
}

void FrameDisplay::inputMethodEvent(QInputMethodEvent* event) {
    swapIn();
    forward(m_editor, event);
}

QVariant FrameDisplay::inputMethodQuery(Qt::InputMethodQuery query) const {
    // While the editor is in front, the input method asks it, so candidate windows appear at the
    // editor's caret.
    if (m_editing) return m_editor->inputMethodQuery(query);
    return QFrame::inputMethodQuery(query);
}

// --- drawing ---------------------------------------------------------------------------------------

void FrameDisplay::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    m_editor->setGeometry(rect());
    // The raster must match the new contents size.
    rebuild();
}

void FrameDisplay::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::EnabledChange:
            // Each of these can change glyphs or colours, so the raster is rebuilt and the whole
            // box repainted.
            rebuild();
            update();
            break;
        default:
            break;
    }
}

bool FrameDisplay::rasterIsCurrent() const {
    // Only size, font and pixel ratio are checked here; palette changes are caught by changeEvent
    // instead.
    return m_raster.isCurrent(contentsRect().size() * devicePixelRatioF(), font(), devicePixelRatioF());
}

void FrameDisplay::rebuild() {
    const qreal dpr = devicePixelRatioF();
    m_raster.reset(font(), palette().color(QPalette::Text), palette().color(QPalette::Base), dpr,
                   contentsRect().size() * dpr,
                   static_cast<int>(std::lround(FrameEditor::kDocumentMargin * dpr)));
}

QRect FrameDisplay::lineRect(int row) const {
    const QRect area = contentsRect();
    const qreal dpr = devicePixelRatioF();
    const int origin = m_raster.originPx().y(), lineHeight = m_raster.atlas().lineHeightPx();
    // Floor and ceil cover rows that end partway through a pixel. For example, origin 4, line
    // height 30 and ratio 2 give, for row 1, top floor(34/2) = 17 and bottom ceil(64/2) = 32.
    // Intersecting with the contents clips rows below the box.
    const int top = static_cast<int>(std::floor((origin + row * lineHeight) / dpr));
    const int bottom = static_cast<int>(std::ceil((origin + (row + 1) * lineHeight) / dpr));
    return QRect(area.left(), area.top() + top, area.width(), bottom - top) & area;
}

QRect FrameDisplay::caretRect() const {
    // The caret sits one margin in from the left edge, 1 px wide and as tall as the first line.
    const QRect line = lineRect(0);
    return QRect(line.left() + static_cast<int>(FrameEditor::kDocumentMargin), line.top(), 1, line.height());
}

void FrameDisplay::paintEvent(QPaintEvent* event) {
    // The raster is rebuilt lazily if the size, font or ratio changed since the last frame.
    if (!rasterIsCurrent()) rebuild();
    QPainter painter(this);
    const QRect area = contentsRect();
    const QRect target = event->rect() & area;
    if (!target.isEmpty()) {
        const qreal dpr = devicePixelRatioF();
        // Maps the target from logical coordinates to the image's device pixels, relative to the
        // contents origin.
        const QRectF source((target.left() - area.left()) * dpr, (target.top() - area.top()) * dpr,
                            target.width() * dpr, target.height() * dpr);
        painter.drawImage(QRectF(target), m_raster.image(), source);
    }
    // The border is drawn only when the update reaches past the contents.
    if (event->rect() != target) drawFrame(&painter);
    // The caret is drawn steady, not blinking, and only when the box has the focus, the editor is
    // out and the box is editable.
    if (hasFocus() && !m_editing && !isReadOnly())
        painter.fillRect(caretRect(), palette().color(QPalette::Text));
}
