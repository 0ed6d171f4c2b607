#include "FrameEditor.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

FrameEditor::FrameEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
    // A file dropped on the frame goes to the dialog, which opens it; the edit takes no drop.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    document()->setDocumentMargin(kDocumentMargin);
    updateTabStops();
}

void FrameEditor::setLines(const QStringList& lines) {
    // Through a cursor rather than setPlainText: the lines hold no line breaks of their own
    // (FrameText made controls spaces), and the separators are the only block breaks.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(lines.join(QChar::ParagraphSeparator));
    cursor.endEditBlock();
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

void FrameEditor::keyPressEvent(QKeyEvent* event) {
    // Enter presses the dialog's default button and Escape cancels the dialog: leave both
    // to the dialog instead of breaking the line.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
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
