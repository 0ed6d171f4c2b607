// FrameDisplay: the large multi-line edit box that shows the frames.
//
// Implemented:  [x] editable, no wrap, no scroll bars; it scrolls sideways only to follow the
//                   caret
//               [x] Enter and Escape go to the dialog (default button, cancel), Tab moves the
//                   focus on; tab stops every 8 columns of the font
//               [x] setFrameText takes the frame's bytes (FrameText decodes them) and replaces
//                   only the lines that changed, so a frame costs a few block edits instead of
//                   a whole relayout; typing by the user is simply overwritten by the next frame
//               [x] frameText gives the shown text back as UTF-8 with CR LF line ends
// Not provided: [ ] an own glyph-cache painter (this class is the seam where one would go),
//               [ ] undo (a frame replaces the text; there is nothing worth undoing).
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

#include <string_view>

class FrameDisplay : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit FrameDisplay(QWidget* parent = nullptr);

    void setFrameText(std::string_view bytes);
    QByteArray frameText() const;

    // How many whole columns and rows of the current font the box shows.
    QSize visibleCells() const;

signals:
    // After each setFrameText, with the new text in place.
    void frameReplaced();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTabStops();
    void replaceAll(const QStringList& lines);
    void replaceChanged(const QStringList& lines);

    QStringList m_lines;      // what the document holds, while m_inSync
    bool m_inSync = true;     // false once the user has edited the text
    bool m_updating = false;  // our own edits are not the user's
};
