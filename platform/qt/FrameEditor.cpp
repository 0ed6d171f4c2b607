#include "FrameEditor.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

FrameEditor::FrameEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
    // A file dropped on the frame goes to the dialog, which opens it; the edit takes no drop.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    document()->setDocumentMargin(kDocumentMargin);
    updateTabStops();
    // A new edit of the user's starts afresh: the next Ctrl+Z takes it back.
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] { m_undone = false; });
}

void FrameEditor::setLines(const QStringList& lines) {
    // Through a cursor rather than setPlainText: the lines hold no line breaks of their own
    // (FrameText made controls spaces), and the separators are the only block breaks.
    // Without undo: a frame is never an undo step, and turning undo back on empties the history.
    setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(lines.join(QChar::ParagraphSeparator));
    cursor.endEditBlock();
    setUndoRedoEnabled(true);
    m_undone = false;
    // A new text starts with the caret at its top-left, as after the old control's setter.
    setTextCursor(QTextCursor(document()));
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

QByteArray FrameEditor::frameText() const {
    QString text = toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text.toUtf8();
}

bool FrameEditor::canToggleUndo() const {
    return !isReadOnly() && (m_undone ? document()->isRedoAvailable() : document()->isUndoAvailable());
}

void FrameEditor::toggleUndo() {
    if (!canToggleUndo()) return;
    // Qt's history may hold older edits; stepping back and forth over the newest one is the
    // single level the user gets.
    if (m_undone) {
        redo();
    } else {
        undo();
    }
    m_undone = !m_undone;
}

QMenu* FrameEditor::createFrameContextMenu() {
    QMenu* menu = createStandardContextMenu();
    // The standard undo and redo entries walk Qt's whole history: one entry of ours instead.
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-undo")) {
            auto* annuler = new QAction(QStringLiteral("&Annuler"), menu);
            annuler->setObjectName(QStringLiteral("frame-undo"));
            annuler->setShortcut(QKeySequence::Undo);
            annuler->setEnabled(canToggleUndo());
            connect(annuler, &QAction::triggered, this, &FrameEditor::toggleUndo);
            menu->insertAction(action, annuler);
            menu->removeAction(action);
        } else if (action->objectName() == QLatin1String("edit-redo")) {
            menu->removeAction(action);
        }
    }
    return menu;
}

void FrameEditor::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createFrameContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void FrameEditor::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Undo) {
        toggleUndo();
        event->accept();
        return;
    }
    if (event == QKeySequence::Redo) {
        event->accept();  // one level only: the second Ctrl+Z is the redo
        return;
    }
    // Ctrl+Enter breaks the line; Enter alone presses the dialog's default button and Escape
    // cancels the dialog: leave both to the dialog.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (event->modifiers() & Qt::ControlModifier) {
                if (!isReadOnly()) {
                    QTextCursor cursor = textCursor();
                    cursor.insertText(QString(QChar::ParagraphSeparator));  // replaces a selection
                    setTextCursor(cursor);
                    ensureCursorVisible();
                }
                event->accept();
                return;
            }
            event->ignore();
            return;
        case Qt::Key_Escape:
            event->ignore();
            return;
        default:
            QPlainTextEdit::keyPressEvent(event);
    }
}

void FrameEditor::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateTabStops();
}

void FrameEditor::updateTabStops() {
    setTabStopDistance(kTabColumns * QFontMetricsF(font()).horizontalAdvance(u' '));
}
