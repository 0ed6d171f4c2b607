#include "GlyphAtlas.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

void GlyphAtlas::reset(const QFont& font, const QColor& text, const QColor& base, qreal devicePixelRatio) {
    m_font = font;
    m_text = text;
    m_base = base;
    m_dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const QFontMetricsF metrics(font);
    m_advance = std::max<qreal>(metrics.horizontalAdvance(u' '), 1);

    // The edit lays each block out as one QTextLine with its leading included: take the line
    // height and ascent from the same kind of line, so rows sit where the edit puts them.
    QTextLayout probe(QStringLiteral("Mg"), font);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLeadingIncluded(true);
    probe.endLayout();
    m_lineHeight = std::max(1, static_cast<int>(std::lround(line.height())));
    m_ascent = line.ascent();

    m_cellWidthPx = std::max(static_cast<int>(std::ceil(m_advance * m_dpr)) + 1, kFastWidthPx);
    m_lineHeightPx = static_cast<int>(std::lround(m_lineHeight * m_dpr));
    forget();
}

void GlyphAtlas::forget() {
    m_latin1.fill(kUnknown);
    m_other.clear();
    m_images.clear();
}

int GlyphAtlas::columnPx(qsizetype col, int* phase) const {
    const double x = static_cast<double>(col) * m_advance * m_dpr;
    double whole = std::floor(x);
    int quarter = static_cast<int>(std::lround((x - whole) * kPhases));
    if (quarter == kPhases) {
        whole += 1;
        quarter = 0;
    }
    if (phase) *phase = quarter;
    return static_cast<int>(whole);
}

bool GlyphAtlas::fitsCell(QChar ch) {
    return lookup(ch, 0) != kWide;
}

const QImage& GlyphAtlas::glyph(QChar ch, int phase) {
    const int index = lookup(ch, phase);
    Q_ASSERT_X(index >= 0, "GlyphAtlas::glyph", "asked for a character that does not fit a cell");
    return m_images[static_cast<std::size_t>(index)];
}

int GlyphAtlas::lookup(QChar ch, int phase) {
    const char16_t u = ch.unicode();
    if (u < 256) {
        const std::size_t slot = static_cast<std::size_t>(u) * kPhases + static_cast<std::size_t>(phase);
        if (m_latin1[slot] == kUnknown) {
            const int index = make(ch, phase);
            m_latin1[slot] = index;  // after make, which may have started the cache again
        }
        return m_latin1[slot];
    }
    const quint32 key = (quint32{u} << 2) | static_cast<quint32>(phase);
    if (const auto it = m_other.constFind(key); it != m_other.cend()) return it.value();
    const int index = make(ch, phase);
    m_other.insert(key, index);
    return index;
}

int GlyphAtlas::make(QChar ch, int phase) {
    if (ch.isSurrogate() || ch.isNonCharacter() || ch.category() == QChar::Mark_NonSpacing ||
        ch.category() == QChar::Mark_Enclosing || ch.category() == QChar::Mark_SpacingCombining ||
        ch.category() == QChar::Other_Format) {
        return kWide;
    }
    // The advance the text layout gives the character, fallback fonts included: anything but
    // one cell would shift the columns after it.
    const QFontMetricsF metrics(m_font);
    if (std::abs(metrics.horizontalAdvance(QString(ch)) - m_advance) > 0.01) return kWide;

    // Start again rather than grow without bound.
    if (static_cast<int>(m_images.size()) >= m_maxGlyphs) forget();
    QImage image(m_cellWidthPx, m_lineHeightPx, QImage::Format_RGB32);
    image.setDevicePixelRatio(m_dpr);
    image.fill(m_base);
    if (ch != u' ') {
        QPainter painter(&image);
        painter.setFont(m_font);
        painter.setPen(m_text);
        painter.drawText(QPointF(static_cast<qreal>(phase) / kPhases / m_dpr, m_ascent), QString(ch));
    }
    image.setDevicePixelRatio(1);  // copied pixel for pixel
    m_images.push_back(std::move(image));
    return static_cast<int>(m_images.size()) - 1;
}
