// The table that makes a dialog's controls: one row per control kind, each naming the class
// that implements it. A new kind is one new class and one row here.
#pragma once

#include "DialogControl.h"
#include "Resources.h"

#include <functional>

class QWidget;

// What a control is made with: its template row, the resources (icons), the dialog that
// parents it, and the way to the dialog's code for the messages it sends.
struct ControlSite {
    const DLGITEMTEMPLATE& item;
    const RESOURCES& resources;
    QWidget* parent;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> send;
};

// The control of the first row that matches item's kind and styles; never null (a kind no
// row knows is a plain static text).
DialogControl* createControl(const ControlSite& site);
