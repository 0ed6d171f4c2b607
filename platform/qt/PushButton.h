// PushButton: a dialog push button whose mnemonic clicks it at once.
//
// Implemented:  [x] the "&" mnemonic (Alt+letter) moves the focus to the button and clicks it
//                   immediately, on every press. The stock handling animates the click and fires
//                   it 100 ms late, dropping a press that comes within those 100 ms
//               [x] default button and Enter: QDialog's own handling (a focused button is the
//                   default while it has the focus)
// Not provided: [ ] owner-drawn buttons, check boxes, radio buttons.
#pragma once

#include <QPushButton>

class PushButton : public QPushButton {
    Q_OBJECT
public:
    explicit PushButton(const QString& text, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
