// PushButton: a dialog push button whose mnemonic clicks it at once.
//
// Implemented:  [x] the "&" mnemonic (Alt+letter) moves the focus to the button and clicks it
//                   immediately, on every press. The stock handling animates the click and fires
//                   it 100 ms late, dropping a press that comes within those 100 ms
//               [x] default button and Enter: QDialog's own handling (a focused button is the
//                   default while it has the focus)
//               [x] a click is the BN_CLICKED command of its id; its text is UTF-8; it takes
//                   no typed characters
//               [x] the sunken client edge when its template row asks for it, the button
//                   drawn within it
// Not provided: [ ] owner-drawn buttons, check boxes, radio buttons.
#pragma once

#include "DialogControl.h"

#include <QPushButton>

struct ControlSite;

class PushButton : public QPushButton, public DialogControl {
    Q_OBJECT
public:
    explicit PushButton(const QString& text, QWidget* parent = nullptr);
    static DialogControl* create(const ControlSite& site);

    QWidget* widget() override { return this; }
    CString windowText() const override;
    void setWindowText(const CString& text) override;
    bool takesTypedCharacters() const override { return false; }

    void setClientEdge(bool on);
    bool hasClientEdge() const { return m_clientEdge; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_clientEdge = false;
};
