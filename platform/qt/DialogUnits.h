// DialogUnits: converts the dialog units of a template into pixels of the dialog's font.
//
// Implemented:  [x] base units of a font: x = (width of "A".."Z""a".."z" / 26 + 1) / 2,
//                   y = the font's height
//               [x] px = du * base / 4 across and du * base / 8 down, rounded to nearest
// Not provided: [ ] fractional scaling beyond what the font's pixel size already carries.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }

    int toPixelsX(int du) const;
    int toPixelsY(int du) const;
    QRect toPixels(int x, int y, int cx, int cy) const;
    QSize toPixels(int cx, int cy) const;

private:
    int m_baseX;
    int m_baseY;
};
