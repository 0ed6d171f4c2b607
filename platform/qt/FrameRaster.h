// FrameRaster: the pixels of the frame display, without a widget: the lines of a frame drawn
// into a backing image from a glyph atlas, and which rows a new frame changes.
//
// Implemented:  [x] reset: the atlas and the backing image for a font, colours, pixel ratio,
//                   size and text margin; every row drawn again
//               [x] setLines: the new frame drawn row by row, only the rows whose line
//                   changed, each only as far right as either line drew; the changed rows and
//                   that right edge given back for repainting
//               [x] columns at round(i * advance) of the font's real (fractional) advance;
//                   tab stops every kTabColumns columns; a line with a character that is not
//                   one cell wide (CJK, emoji, combining marks) is drawn with a text layout
//               [x] bounded cost for any line: only the visible columns are drawn
// Not provided: [ ] scrolling: column 0 is always at the left margin.
#pragma once

#include "GlyphAtlas.h"

#include <QImage>
#include <QRgb>
#include <QStringList>

#include <vector>

class FrameRaster {
public:
    // A row the last setLines redrew, and the right edge in device pixels of what either the
    // old or the new line drew there (past it both are blank).
    struct RowDamage {
        int row;
        int rightPx;
    };

    explicit FrameRaster(int tabColumns) : m_tabColumns(tabColumns) {}

    // True when the image was made for this size (device pixels), font and pixel ratio.
    bool isCurrent(QSize sizePx, const QFont& font, qreal devicePixelRatio) const;
    // Atlas and image for these; the lines held are drawn again.
    void reset(const QFont& font, const QColor& text, const QColor& base, qreal devicePixelRatio,
               QSize sizePx, int marginPx);

    // Holds lines without drawing them (the next reset draws them).
    void holdLines(QStringList lines) { m_lines = std::move(lines); }
    // Draws the rows that differ from what is held; valid until the next call.
    const std::vector<RowDamage>& setLines(QStringList lines);

    const QStringList& lines() const { return m_lines; }
    const QImage& image() const { return m_store; }
    const GlyphAtlas& atlas() const { return m_atlas; }
    QPoint originPx() const { return m_originPx; }
    int visibleRows() const;
    // How many times a line was drawn through a text layout rather than the atlas.
    int layoutDrawCount() const { return m_layoutDraws; }

private:
    void renderRow(int row);
    void fillBand(int top, int height, int left, int right);
    bool renderFromAtlas(const QString& line, int top, int height, int* ink);
    void renderWithLayout(const QString& line, int top, int height);

    const int m_tabColumns;
    QStringList m_lines{QString()};
    GlyphAtlas m_atlas;
    QImage m_store;     // the box inside its border, device pixels
    QPoint m_originPx;  // the text's top-left in m_store
    QRgb m_baseRgb = 0;
    QColor m_textColour;
    std::vector<int> m_columnX;      // left edge of each visible column in m_store
    std::vector<int> m_columnPhase;  // and the phase its glyph is drawn at
    std::vector<int> m_rowInk;       // right edge of what each visible row drew
    std::vector<RowDamage> m_damage;
    int m_layoutDraws = 0;
};
