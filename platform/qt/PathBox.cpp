#include "PathBox.h"

#include "ClientEdge.h"
#include "ControlTable.h"
#include "QtText.h"

#include <QFile>

PathBox::PathBox(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

DialogControl* PathBox::create(const ControlSite& site) {
    auto* box = new PathBox(QString::fromUtf8(site.item.text), site.parent);
    box->setReadOnly(site.item.style & ES_READONLY);
    box->setFrame(site.item.style & WS_BORDER);
    box->setClientEdge(ClientEdge::wanted(site.item.exStyle));  // in place of the border
    return box;
}

void PathBox::setClientEdge(bool on) {
    m_clientEdge = on;
    if (on) setFrame(false);
    // The text keeps clear of the edge, where the style's frame would have kept it.
    const int margin = on ? ClientEdge::kWidth : 0;
    setTextMargins(margin, 0, margin, 0);
    update();
}

void PathBox::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (m_clientEdge) ClientEdge::paint(this);
}

CString PathBox::windowText() const {
    return toCString(!m_shown.isNull() && m_shown == text() ? m_bytes : QFile::encodeName(text()));
}

void PathBox::setWindowText(const CString& text) {
    const QByteArray bytes(text.Str().data(), static_cast<qsizetype>(text.Str().size()));
    if (!m_shown.isNull() && bytes == m_bytes && m_shown == this->text()) {
        return;  // the player pushes the path with every frame: don't repaint it each time
    }
    m_bytes = bytes;
    m_shown = QFile::decodeName(bytes);
    setText(m_shown);
    setCursorPosition(0);
}
