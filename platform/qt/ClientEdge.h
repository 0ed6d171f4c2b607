// ClientEdge: the sunken two-pixel edge a control's template asks for with WS_EX_CLIENTEDGE.
//
// Implemented:  [x] drawn inside the control's own rectangle, so its place and size in the
//                   dialog stay what the template says; the control draws itself within
//                   the edge (insideClientEdge)
//               [x] the sunken panel of the palette: dark lines at the top and left, light
//                   lines at the bottom and right
// Not provided: [ ] the other extended edges (static edge, window edge).
#pragma once

#include "WinDefs.h"

#include <QRect>

class QWidget;

namespace ClientEdge {

inline constexpr int kWidth = 2;

bool wanted(DWORD exStyle);

// The rectangle the control draws itself in when it has the edge.
QRect inside(const QRect& rect);

// Paints the edge over the outer kWidth pixels of widget.
void paint(QWidget* widget);

}  // namespace ClientEdge
