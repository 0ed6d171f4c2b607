/*
 * Builds the dialog's push button from its template row and reports each click as a WM_COMMAND
 * carrying BN_CLICKED and the button's handle. Painting and shortcut events are overridden so the
 * optional client edge and the immediate mnemonic click take effect.
 */
#include "PushButton.h"

#include "ClientEdge.h"
#include "ControlTable.h"
#include "QtText.h"
#include "WindowHandle.h"

#include <QEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

DialogControl* PushButton::create(const ControlSite& site) {
    auto* button = new PushButton(QString::fromUtf8(site.item.text), site.parent);
    button->setAutoDefault(true);
    button->setDefault(site.item.style & BS_DEFPUSHBUTTON);
    button->setClientEdge(ClientEdge::wanted(site.item.exStyle));
    // The handle is looked up when the click happens, not when the button is made, so the click
    // carries whatever handle the button holds by then.
    QObject::connect(button, &QPushButton::clicked, button, [button, send = site.send, id = site.item.id] {
        send(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(id), BN_CLICKED), static_cast<LPARAM>(hwndOf(button)));
    });
    return button;
}

CString PushButton::windowText() const {
    return toCString(text().toUtf8());
}

void PushButton::setWindowText(const CString& text) {
    setText(fromUtf8(text));
}

void PushButton::setClientEdge(bool on) {
    m_clientEdge = on;
    update();
}

void PushButton::paintEvent(QPaintEvent* event) {
    if (!m_clientEdge) {
        QPushButton::paintEvent(event);
        return;
    }
    // The button as the style draws it, within the edge; the edge around it.
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect = ClientEdge::inside(rect());
        painter.drawControl(QStyle::CE_PushButton, option);
    }
    ClientEdge::paint(this);
}

bool PushButton::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        setFocus(Qt::ShortcutFocusReason);
        click();
        return true;
    }
    return QPushButton::event(event);
}
