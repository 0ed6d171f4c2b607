#include "ClientEdge.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QWidget>

namespace ClientEdge {

bool wanted(DWORD exStyle) {
    return (exStyle & WS_EX_CLIENTEDGE) != 0;
}

QRect inside(const QRect& rect) {
    return rect.adjusted(kWidth, kWidth, -kWidth, -kWidth);
}

void paint(QWidget* widget) {
    QPainter painter(widget);
    // Qt's own sunken panel: two lines each side, the outer ones dark above and light below.
    qDrawWinPanel(&painter, widget->rect(), widget->palette(), /*sunken=*/true, /*fill=*/nullptr);
}

}  // namespace ClientEdge
