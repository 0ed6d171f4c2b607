// TrackBarStyle: the slider behaviour of a trackbar, whatever the desktop style.
//
// Implemented:  [x] a left click on the groove pages toward the click (and repeats while held)
//               [x] no button jumps the handle straight to the click
// Everything else is the application's style, unchanged.
#pragma once

#include <QProxyStyle>

class TrackBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    TrackBarStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
