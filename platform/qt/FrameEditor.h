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
// Not provided: [ ] undo (a frame replaces the text; there is nothing worth undoing).
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

class FrameEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kTabColumns = 8;
    static constexpr qreal kDocumentMargin = 2;

    explicit FrameEditor(QWidget* parent = nullptr);

    void setLines(const QStringList& lines);
    QByteArray frameText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTabStops();
};
