// FrameDisplay: the large box of the main dialog that shows the frames.
//
// Implemented:  [x] setFrameText takes the frame's bytes (FrameText decodes them); the
//                   FrameRaster draws the lines that changed and only their rows are repainted
//               [x] the same border, margins and text origin as the edit, so swapping the two
//                   moves nothing on screen; no wrap, no scroll bars; a steady caret at the
//                   top-left while the box has the focus, where the edit's caret would be
//               [x] editable and readable: a click, a key, the context menu or the focus
//                   coming in brings in a FrameEditor holding the current frame (caret,
//                   selection, Ctrl+A, Ctrl+C, typing; it scrolls sideways to follow the
//                   caret); the next frame puts the drawn view back and what was typed is gone
//               [x] the box keeps the keyboard focus itself and hands keys to the edit, so
//                   Enter, Escape and Tab behave the same in both states
//               [x] Tab into the box selects its whole text; Ctrl+Enter breaks a line; Ctrl+Z
//                   and the menu's "Annuler" undo the user's last edit, one level (FrameEditor)
//               [x] frameText and toPlainText give what the box holds, typed text included
//               [x] a control of its dialog: its text is the frame's bytes; it takes typed
//                   characters
// Not provided: [ ] a blinking caret in the drawn view (the edit blinks once brought in),
//               [ ] horizontal scrolling of the drawn view (a new frame always
//                   starts at the left edge, as it did in the edit).
#pragma once

#include "DialogControl.h"
#include "FrameRaster.h"

#include <QFrame>
#include <QImage>
#include <QStringList>

#include <string_view>
#include <vector>

struct ControlSite;
class FrameEditor;
class QScrollBar;
class QTextCursor;
class QTextDocument;

class FrameDisplay : public QFrame, public DialogControl {
    Q_OBJECT
public:
    explicit FrameDisplay(QWidget* parent = nullptr);
    ~FrameDisplay() override;
    static DialogControl* create(const ControlSite& site);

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
    int layoutDrawCount() const { return m_raster.layoutDrawCount(); }

    // --- DialogControl ---------------------------------------------------------------------------
    QWidget* widget() override { return this; }
    CString windowText() const override;
    void setWindowText(const CString& text) override;
    bool takesTypedCharacters() const override { return true; }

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

    void rebuild();  // the raster for the current font, size and colours
    bool rasterIsCurrent() const;
    QRect caretRect() const;

    FrameEditor* m_editor = nullptr;
    mutable bool m_editorSynced = false;  // the edit holds m_lines (and what was typed since)
    bool m_editing = false;
    bool m_editorFocused = false;  // the edit was told it has the focus
    bool m_forwarding = false;     // an event handed to the edit comes back up unhandled
    bool m_mouseToEditor = false;  // a press went to the edit: its moves and release follow

    FrameRaster m_raster;
};
