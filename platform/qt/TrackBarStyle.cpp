/*
 * Overrides two slider hints so a left groove click pages and no button jumps the handle; every
 * other hint passes to the base style.
 */
#include "TrackBarStyle.h"

TrackBarStyle::TrackBarStyle() = default;

int TrackBarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
    switch (hint) {
        case SH_Slider_PageSetButtons:
            return Qt::LeftButton;
        case SH_Slider_AbsoluteSetButtons:
            return Qt::NoButton;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
