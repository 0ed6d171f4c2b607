#include "FrameRaster.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A line drawn through a text layout is cut to this many characters per visible column (a
// character can be narrower than a cell): enough for any box, bounded for any file.
constexpr qsizetype kLayoutPrefixPerColumn = 4;

}  // namespace

bool FrameRaster::isCurrent(QSize sizePx, const QFont& font, qreal devicePixelRatio) const {
    return !m_store.isNull() && m_store.size() == sizePx.expandedTo(QSize(1, 1)) && m_atlas.font() == font &&
           m_atlas.devicePixelRatio() == devicePixelRatio;
}

void FrameRaster::reset(const QFont& font, const QColor& text, const QColor& base, qreal devicePixelRatio,
                        QSize sizePx, int marginPx) {
    m_atlas.reset(font, text, base, devicePixelRatio);
    m_textColour = text;
    const QSize size = sizePx.expandedTo(QSize(1, 1));
    m_store = QImage(size, QImage::Format_RGB32);
    m_baseRgb = base.rgb();
    m_store.fill(m_baseRgb);
    m_originPx = QPoint(marginPx, marginPx);
    // Where each visible column starts, and one more for the right edge of the last.
    m_columnX.clear();
    m_columnPhase.clear();
    for (qsizetype col = 0;; ++col) {
        int phase = 0;
        const int x = marginPx + m_atlas.columnPx(col, &phase);
        m_columnX.push_back(std::min(x, size.width()));
        m_columnPhase.push_back(phase);
        if (x >= size.width()) break;
    }
    const int rows = static_cast<int>(std::min<qsizetype>(visibleRows(), m_lines.size()));
    m_rowInk.assign(static_cast<std::size_t>(visibleRows()), 0);
    for (int row = 0; row < rows; ++row) renderRow(row);
}

const std::vector<FrameRaster::RowDamage>& FrameRaster::setLines(QStringList lines) {
    m_damage.clear();
    const int rows =
        static_cast<int>(std::min<qsizetype>(visibleRows(), std::max(lines.size(), m_lines.size())));
    std::swap(m_lines, lines);  // lines: what was shown
    for (int row = 0; row < rows; ++row) {
        const bool had = row < lines.size(), has = row < m_lines.size();
        if (had == has && (!has || lines[row] == m_lines[row])) continue;
        const int before = m_rowInk[static_cast<std::size_t>(row)];
        renderRow(row);
        const int right = std::max(before, m_rowInk[static_cast<std::size_t>(row)]);
        if (right > 0) m_damage.push_back({row, right});
    }
    return m_damage;
}

int FrameRaster::visibleRows() const {
    const int height = m_store.height() - m_originPx.y();
    return height <= 0 ? 0 : (height + m_atlas.lineHeightPx() - 1) / m_atlas.lineHeightPx();
}

void FrameRaster::fillBand(int top, int height, int left, int right) {
    if (left >= right) return;
    const qsizetype stride = m_store.bytesPerLine();
    uchar* band = m_store.bits() + top * stride;
    for (int y = 0; y < height; ++y) {
        auto* px = reinterpret_cast<QRgb*>(band + y * stride);
        std::fill(px + left, px + right, m_baseRgb);
    }
}

void FrameRaster::renderRow(int row) {
    const int top = m_originPx.y() + row * m_atlas.lineHeightPx();
    if (top >= m_store.height()) return;
    const int height = std::min(m_atlas.lineHeightPx(), m_store.height() - top);
    int& ink = m_rowInk[static_cast<std::size_t>(row)];
    if (row < m_lines.size() && renderFromAtlas(m_lines[row], top, height, &ink)) return;
    fillBand(top, height, 0, m_store.width());
    ink = 0;
    if (row < m_lines.size()) {
        renderWithLayout(m_lines[row], top, height);
        ink = m_store.width();
    }
}

bool FrameRaster::renderFromAtlas(const QString& line, int top, int height, int* ink) {
    // Each pixel of the band is written once: glyphs are copied whole (their images are
    // padded with the base colour), and what no glyph covers is filled.
    const int width = m_store.width();
    const qsizetype stride = m_store.bytesPerLine();
    uchar* band = m_store.bits() + top * stride;
    const qsizetype lastColumn = static_cast<qsizetype>(m_columnX.size()) - 1;
    int filled = 0;  // the band is right up to here
    qsizetype col = 0;
    for (const QChar ch : line) {
        if (col >= lastColumn) break;
        if (ch == u'\t') {
            col = (col / m_tabColumns + 1) * m_tabColumns;
            continue;
        }
        const QImage* glyph = m_atlas.cellGlyph(ch, m_columnPhase[static_cast<std::size_t>(col)]);
        if (!glyph) return false;
        const int x = m_columnX[static_cast<std::size_t>(col)];
        ++col;
        if (ch == u' ') continue;  // filled with the gap before the next glyph
        fillBand(top, height, filled, x);
        const uchar* src = glyph->constBits();
        const qsizetype srcStride = glyph->bytesPerLine();
        uchar* dst = band + static_cast<qsizetype>(x) * 4;
        if (glyph->width() == GlyphAtlas::kFastWidthPx && x + GlyphAtlas::kFastWidthPx <= width) {
            // A copy of known size, which the compiler turns into a few vector moves.
            for (int y = 0; y < height; ++y) {
                std::memcpy(dst + y * stride, src + y * srcStride, GlyphAtlas::kFastWidthPx * 4);
            }
        } else {
            const std::size_t bytes = static_cast<std::size_t>(std::min(glyph->width(), width - x)) * 4;
            for (int y = 0; y < height; ++y) std::memcpy(dst + y * stride, src + y * srcStride, bytes);
        }
        filled = std::min(width, x + glyph->width());
        // The glyph's padding reaches into the next cell; its own glyph or fill comes next.
        filled = std::min(filled, m_columnX[static_cast<std::size_t>(col)]);
    }
    *ink = filled;
    fillBand(top, height, filled, width);
    return true;
}

void FrameRaster::renderWithLayout(const QString& line, int top, int height) {
    // As the edit draws it: one text layout line, leading included, the same tab stops. Only a
    // prefix can reach the right edge, so a huge line costs no more than a short one.
    const qreal dpr = m_atlas.devicePixelRatio();
    const qsizetype columns = static_cast<qsizetype>(m_store.width() / (m_atlas.advance() * dpr)) + 2;
    QTextLayout layout(line.left(columns * kLayoutPrefixPerColumn), m_atlas.font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(m_tabColumns * m_atlas.advance());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (textLine.isValid()) textLine.setLeadingIncluded(true);
    layout.endLayout();

    m_store.setDevicePixelRatio(dpr);
    {
        QPainter painter(&m_store);
        const QRectF band(0, top / dpr, m_store.width() / dpr, height / dpr);
        painter.setClipRect(band);
        painter.setPen(m_textColour);
        layout.draw(&painter, QPointF(m_originPx.x() / dpr, top / dpr));
    }
    m_store.setDevicePixelRatio(1);
    ++m_layoutDraws;
}
