// FrameDisplay: the large box of the main dialog that shows the frames.
//
// Implemented:  [x] setFrameText takes the frame's bytes (FrameText decodes them) and redraws
//                   only the lines that changed: each glyph comes from a GlyphAtlas and is
//                   copied as pixels into a backing image the size of the box, and only the
//                   rows of changed lines are repainted
//               [x] columns at round(i * advance) of the font's real (fractional) advance;
//                   tab stops every 8 columns; a line with a character that is not one cell
//                   wide (CJK, emoji, combining marks) is drawn with a text layout instead,
//                   as the edit draws it
//               [x] the same border, margins and text origin as the edit, so swapping the two
//                   moves nothing on screen; no wrap, no scroll bars; a steady caret at the
//                   top-left while the box has the focus, where the edit's caret would be
//               [x] editable and readable: a click, a key, the context menu or the focus
//                   coming in brings in a FrameEditor holding the current frame (caret,
//                   selection, Ctrl+A, Ctrl+C, typing; it scrolls sideways to follow the
//                   caret); the next frame puts the drawn view back and what was typed is gone
//               [x] the box keeps the keyboard focus itself and hands keys to the edit, so
//                   Enter, Escape and Tab behave the same in both states
//               [x] frameText and toPlainText give what the box holds, typed text included
//               [x] bounded cost for any line: only the visible columns are drawn
// Not provided: [ ] a blinking caret in the drawn view (the edit blinks once brought in),
//               [ ] undo, [ ] horizontal scrolling of the drawn view (a new frame always
//                   starts at the left edge, as it did in the edit).
#pragma once

#include "GlyphAtlas.h"

#include <QFrame>
#include <QImage>
#include <QStringList>

#include <string_view>
#include <vector>

class FrameEditor;
class QScrollBar;
class QTextCursor;
class QTextDocument;

class FrameDisplay : public QFrame {
    Q_OBJECT
public:
    explicit FrameDisplay(QWidget* parent = nullptr);
    ~FrameDisplay() override;

    void setFrameText(std::string_view bytes);
    QByteArray frameText() const;  // UTF-8, CR LF line ends
    QString toPlainText() const;   // '\n' line ends

    bool isReadOnly() const;
    void setReadOnly(bool readOnly);

    // How many whole columns and rows of the current font the box shows.
    QSize visibleCells() const;

    // True while the edit is in front (after a click, key or focus, until the next frame).
    bool isEditing() const { return m_editing; }

    // The edit, filled with the current frame if it is not yet; it stays hidden until the
    // user brings it in. The three below are the edit's.
    FrameEditor* editor() const;
    QTextDocument* document() const;
    QTextCursor textCursor() const;
    QScrollBar* horizontalScrollBar() const;
    QScrollBar* verticalScrollBar() const;

    // Where line row of the frame is drawn, in the box's coordinates.
    QRect lineRect(int row) const;

    // How many times a line was drawn through a text layout rather than the atlas.
    int layoutDrawCount() const { return m_layoutDraws; }

signals:
    // After each setFrameText, with the new text in place.
    void frameReplaced();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    void swapIn();
    void swapOut();
    void forward(QWidget* target, QEvent* event);
    void forwardMouse(QMouseEvent* event);
    void tellEditorFocus(bool in, Qt::FocusReason reason);

    void rebuild();  // atlas and backing image for the current font, size and colours
    bool storeIsCurrent() const;
    int visibleRows() const;
    void renderRow(int row);
    void fillBand(int top, int height, int left, int right);
    bool renderFromAtlas(const QString& line, int top, int height, int* ink);
    void renderWithLayout(const QString& line, int top, int height);
    QRect caretRect() const;

    FrameEditor* m_editor = nullptr;
    mutable bool m_editorSynced = false;  // the edit holds m_lines (and what was typed since)
    bool m_editing = false;
    bool m_editorFocused = false;  // the edit was told it has the focus
    bool m_forwarding = false;     // an event handed to the edit comes back up unhandled
    bool m_mouseToEditor = false;  // a press went to the edit: its moves and release follow

    QStringList m_lines;  // the frame shown
    GlyphAtlas m_atlas;
    QImage m_store;     // the box inside its border, device pixels
    QPoint m_originPx;  // the text's top-left in m_store
    QRgb m_baseRgb = 0;
    std::vector<int> m_columnX;      // left edge of each visible column in m_store
    std::vector<int> m_columnPhase;  // and the phase its glyph is drawn at
    std::vector<int> m_rowInk;       // right edge of what each visible row drew
    int m_layoutDraws = 0;
};
