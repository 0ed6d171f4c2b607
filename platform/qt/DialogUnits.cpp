#include "DialogUnits.h"

#include <QFontMetrics>

namespace {

int scaleRounded(int du, int base, int divisor) {
    // Round half away from zero, for the negative coordinates too.
    const int product = du * base;
    return product >= 0 ? (product + divisor / 2) / divisor : -((-product + divisor / 2) / divisor);
}

int averageWidth(const QFontMetrics& metrics) {
    const int width =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return (width / 26 + 1) / 2;
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font)
    : m_baseX(averageWidth(QFontMetrics(font))), m_baseY(QFontMetrics(font).height()) {}

int DialogUnits::toPixelsX(int du) const {
    return scaleRounded(du, m_baseX, 4);
}

int DialogUnits::toPixelsY(int du) const {
    return scaleRounded(du, m_baseY, 8);
}

QRect DialogUnits::toPixels(int x, int y, int cx, int cy) const {
    // Position and size each on their own, as the templates were always laid out.
    return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(cx), toPixelsY(cy));
}

QSize DialogUnits::toPixels(int cx, int cy) const {
    return {toPixelsX(cx), toPixelsY(cy)};
}
