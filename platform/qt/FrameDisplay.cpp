#include "FrameDisplay.h"

#include "FrameText.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {
constexpr int kTabColumns = 8;
constexpr qreal kDocumentMargin = 2;
}  // namespace

FrameDisplay::FrameDisplay(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    document()->setDocumentMargin(kDocumentMargin);
    m_lines = QStringList{QString()};
    updateTabStops();
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_updating) m_inSync = false;
    });
}

void FrameDisplay::setFrameText(std::string_view bytes) {
    const QStringList lines = FrameText::splitLines(bytes);
    m_updating = true;
    if (m_inSync) {
        replaceChanged(lines);
    } else {
        replaceAll(lines);
    }
    m_updating = false;
    m_lines = lines;
    m_inSync = true;

    // A new text starts with the caret at its top-left, as after the old control's setter.
    QTextCursor start(document());
    setTextCursor(start);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    emit frameReplaced();
}

void FrameDisplay::replaceAll(const QStringList& lines) {
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(lines.join(QChar::ParagraphSeparator));
    cursor.endEditBlock();
}

void FrameDisplay::replaceChanged(const QStringList& lines) {
    QTextDocument* doc = document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    const qsizetype common = std::min(lines.size(), m_lines.size());
    QTextBlock block = doc->firstBlock();
    for (qsizetype i = 0; i < common && block.isValid(); ++i) {
        if (lines[i] != m_lines[i]) {
            cursor.setPosition(block.position());
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            cursor.insertText(lines[i]);
        }
        block = block.next();
    }
    if (lines.size() > m_lines.size()) {
        cursor.movePosition(QTextCursor::End);
        QString tail;
        for (qsizetype i = common; i < lines.size(); ++i) {
            tail += QChar::ParagraphSeparator;
            tail += lines[i];
        }
        cursor.insertText(tail);
    } else if (lines.size() < m_lines.size()) {
        // Drop everything after the last line that stays, its line end included.
        const QTextBlock last = doc->findBlockByNumber(static_cast<int>(lines.size() - 1));
        cursor.setPosition(last.position() + last.length() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
}

QByteArray FrameDisplay::frameText() const {
    QString text = toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text.toUtf8();
}

QSize FrameDisplay::visibleCells() const {
    const QFontMetricsF metrics(font());
    const qreal margin = 2 * document()->documentMargin();
    const qreal width = viewport()->width() - margin;
    const qreal height = viewport()->height() - margin;
    return {static_cast<int>(width / metrics.horizontalAdvance(u'M')),
            static_cast<int>(height / metrics.lineSpacing())};
}

void FrameDisplay::keyPressEvent(QKeyEvent* event) {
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

void FrameDisplay::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateTabStops();
}

void FrameDisplay::updateTabStops() {
    setTabStopDistance(kTabColumns * QFontMetricsF(font()).horizontalAdvance(u' '));
}
