#include "PushButton.h"

#include <QEvent>

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

bool PushButton::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        setFocus(Qt::ShortcutFocusReason);
        click();
        return true;
    }
    return QPushButton::event(event);
}
