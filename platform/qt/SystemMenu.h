// SystemMenu: the stand-in for a dialog's system menu, shown as the dialog's context menu.
//
// Implemented:  [x] "&Déplacer" and "&Fermer" (Alt+F4), then what our code appends (items
//                   with their command, separators)
//               [x] shown by a right-click on the dialog, the Menu key or Shift+F10, under
//                   the control that has the focus when from the keyboard; the edit boxes
//                   keep their own menus
//               [x] the chosen item's command goes to the dialog as WM_SYSCOMMAND
//               [x] one menu per Menu key press, also where the platform (xcb) turns the key
//                   into a context-menu event of its own before the key arrives
// Not provided: [ ] the other items of the old system menu (restore, size, minimise,
//                   maximise: the dialog has a fixed size and no such boxes).
#pragma once

#include "WinDefs.h"

#include <QString>

#include <functional>

class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QPoint;
class QWidget;

class SystemMenu {
public:
    // The menu of dialog, or none (withMenu false: the keys still open the controls' own
    // menus); the chosen command goes to sendCommand.
    SystemMenu(QWidget* dialog, bool withMenu, std::function<void(UINT command)> sendCommand);

    QMenu* menu() const { return m_menu; }  // null without one
    void appendItem(bool separator, UINT_PTR command, const QString& text);
    // Shows the menu at globalPos and sends the command chosen, if any.
    void show(const QPoint& globalPos);

    // The dialog's context-menu event: the menu, where the focus is when from the keyboard;
    // ignored without a menu.
    void onContextMenu(QContextMenuEvent* event);
    // A context-menu event that reached any control of the dialog (an edit shows its own).
    void noteContextMenu(const QContextMenuEvent* event);
    // True when key is the Menu key or Shift+F10, which then opens the context menu of the
    // focus (an edit's own, or this one).
    bool onKey(const QKeyEvent* event);

private:
    QWidget* m_dialog;
    QMenu* m_menu = nullptr;
    std::function<void(UINT)> m_sendCommand;
    bool m_keyboardMenuShown = false;  // the platform already turned the Menu key into a menu
};
