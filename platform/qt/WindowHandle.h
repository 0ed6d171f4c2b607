// The handle our window layer knows a widget by, kept on the widget itself so that any widget
// of a dialog can name itself in the messages it sends.
#pragma once

#include "WinDefs.h"

#include <QVariant>
#include <QWidget>

inline constexpr const char* kHandleProperty = "zentropeHwnd";

inline void setHwnd(QWidget* widget, HWND hwnd) {
    widget->setProperty(kHandleProperty, QVariant::fromValue(static_cast<quintptr>(hwnd)));
}

inline HWND hwndOf(const QWidget* widget) {
    return widget ? static_cast<HWND>(widget->property(kHandleProperty).value<quintptr>()) : HWND_NULL;
}
