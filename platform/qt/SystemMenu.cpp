/*
 * Keeps an optional system menu for a dialog, with move and close items and any appended ones,
 * each carrying its command as action data, and sends the chosen command through the callback. It
 * opens at the pointer for mouse context menus, or below the focused widget otherwise. A flag
 * records keyboard menus already shown, so a Menu key that arrives after the platform's own
 * context-menu event does not open a second menu.
 */
#include "SystemMenu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

SystemMenu::SystemMenu(QWidget* dialog, bool withMenu, std::function<void(UINT command)> sendCommand)
    : m_dialog(dialog), m_sendCommand(std::move(sendCommand)) {
    if (!withMenu) return;
    m_menu = new QMenu(dialog);
    m_menu->addAction(QMenu::tr("&Déplacer"))->setData(QVariant::fromValue<uint>(SC_MOVE));
    m_menu->addAction(QMenu::tr("&Fermer\tAlt+F4"))->setData(QVariant::fromValue<uint>(SC_CLOSE));
}

void SystemMenu::appendItem(bool separator, UINT_PTR command, const QString& text) {
    if (!m_menu) return;
    if (separator) {
        m_menu->addSeparator();
    } else {
        m_menu->addAction(text)->setData(QVariant::fromValue<uint>(static_cast<uint>(command)));
    }
}

void SystemMenu::show(const QPoint& globalPos) {
    if (!m_menu) return;
    // exec blocks until the menu closes; a dismissed menu returns null and sends nothing.
    const QAction* chosen = m_menu->exec(globalPos);
    if (chosen && !chosen->isSeparator()) m_sendCommand(chosen->data().toUInt());
}

void SystemMenu::noteContextMenu(const QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) m_keyboardMenuShown = true;
}

void SystemMenu::onContextMenu(QContextMenuEvent* event) {
    if (!m_menu) {
        event->ignore();
        return;
    }
    QPoint pos = event->globalPos();
    // A menu not opened by the mouse has no pointer position to use, so it opens below the focused
    // widget's left edge.
    if (event->reason() != QContextMenuEvent::Mouse) {
        m_keyboardMenuShown = true;
        const QWidget* focus = m_dialog->focusWidget() ? m_dialog->focusWidget() : m_dialog;
        pos = focus->mapToGlobal(QPoint(0, focus->height()));
    }
    show(pos);
}

bool SystemMenu::onKey(const QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (!menuKey) return false;
    // Some platforms (xcb) turn the Menu key into a context-menu event of their own before
    // the key arrives; then a menu has been shown already, by the dialog or by an edit.
    const bool shown = m_keyboardMenuShown && event->key() == Qt::Key_Menu;
    m_keyboardMenuShown = false;
    if (!shown) {
        QWidget* target = m_dialog->focusWidget() ? m_dialog->focusWidget() : m_dialog;
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(0, target->height()),
                                    target->mapToGlobal(QPoint(0, target->height())));
        QCoreApplication::sendEvent(target, &menuEvent);
        // The synthetic event may come back through onContextMenu and set the flag, so it is
        // cleared again to keep the next Menu key working.
        m_keyboardMenuShown = false;
    }
    return true;
}
