// StaticIcon: a static control that shows an icon of the resources.
//
// Implemented:  [x] the first image of the icon the template names, top-left aligned
//               [x] its text is UTF-8 (an icon shows none); it takes no typed characters
// Not provided: [ ] icons sized to the control, animated icons.
#pragma once

#include "DialogControl.h"

#include <QLabel>

struct ControlSite;

class StaticIcon : public QLabel, public DialogControl {
    Q_OBJECT
public:
    explicit StaticIcon(QWidget* parent = nullptr);
    static DialogControl* create(const ControlSite& site);

    QWidget* widget() override { return this; }
    CString windowText() const override;
    void setWindowText(const CString& text) override;
    bool takesTypedCharacters() const override { return false; }
};
