// PathBox: the one-line read-only box that shows the chosen file's path.
//
// Implemented:  [x] its text is the file system's bytes: shown decoded, and given back
//                   unchanged while the box still shows them (an edited text is encoded back)
//               [x] setting the text it already shows repaints nothing (the player sets the
//                   path with every frame); a new path shows from its start
//               [x] the sunken client edge when its template row asks for one, else the
//                   style's frame when it asks for a border
//               [x] it takes typed characters (read-only: it refuses them)
// Not provided: [ ] multi-line text (the frame display is the multi-line edit).
#pragma once

#include "DialogControl.h"

#include <QByteArray>
#include <QLineEdit>

struct ControlSite;

class PathBox : public QLineEdit, public DialogControl {
    Q_OBJECT
public:
    explicit PathBox(const QString& text, QWidget* parent = nullptr);
    static DialogControl* create(const ControlSite& site);

    QWidget* widget() override { return this; }
    CString windowText() const override;
    void setWindowText(const CString& text) override;
    bool takesTypedCharacters() const override { return true; }

    void setClientEdge(bool on);
    bool hasClientEdge() const { return m_clientEdge; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_clientEdge = false;
    QByteArray m_bytes;  // the bytes last set, while the box shows m_shown
    QString m_shown;
};
