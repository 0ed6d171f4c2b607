// FrameEditor: the plain-text edit behind the frame display, which holds the current frame
// while the user reads, selects or types in the box.
//
// Implemented:  [x] no wrap, no scroll bars; it scrolls sideways only to follow the caret
//               [x] Enter and Escape are left to the dialog (default button, cancel); Tab
//                   moves the focus on; tab stops every 8 columns of the font
//               [x] setLines puts a whole frame in, caret at the top-left, scrolled home
//               [x] frameText gives the text back as UTF-8 with CR LF line ends
//               [x] takes no focus of its own: FrameDisplay keeps the keyboard focus and hands
//                   it keys and focus changes, so hiding the edit never moves the focus away
//               [x] Ctrl+Enter breaks the line (Enter alone is the dialog's)
//               [x] one level of undo: Ctrl+Z (or the menu's "Annuler") takes back the user's
//                   last edit and the next one puts it back; setLines clears the history, so a
//                   frame set by the player is never an undo step
// Not provided: [ ] more undo levels or a separate redo (Ctrl+Y and Ctrl+Shift+Z do nothing).
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

class QMenu;

class FrameEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kTabColumns = 8;
    static constexpr qreal kDocumentMargin = 2;

    explicit FrameEditor(QWidget* parent = nullptr);

    void setLines(const QStringList& lines);
    QByteArray frameText() const;

    // True when there is a user edit that toggleUndo takes back or puts back.
    bool canToggleUndo() const;
    // Takes back the last edit, or puts it back when the last thing done was taking it back.
    void toggleUndo();

    // The right-click menu, its undo entry the one-level toggle (the caller owns the menu).
    QMenu* createFrameContextMenu();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateTabStops();

    bool m_undone = false;  // the last thing done was taking the last edit back
};
