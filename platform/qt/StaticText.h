// StaticText: a label of a dialog.
//
// Implemented:  [x] the template's text with "&&" shown as "&" and a lone "&" dropped,
//                   unless the style asks for no prefix; plain text, top-left aligned
//               [x] its text is UTF-8, set as given; it takes no typed characters
// Not provided: [ ] centred or right-aligned styles, mnemonics that move the focus on.
#pragma once

#include "DialogControl.h"

#include <QLabel>

struct ControlSite;

class StaticText : public QLabel, public DialogControl {
    Q_OBJECT
public:
    explicit StaticText(const QString& text, QWidget* parent = nullptr);
    static DialogControl* create(const ControlSite& site);

    QWidget* widget() override { return this; }
    CString windowText() const override;
    void setWindowText(const CString& text) override;
    bool takesTypedCharacters() const override { return false; }
};
