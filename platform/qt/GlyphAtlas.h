// GlyphAtlas: the glyphs of one fixed-pitch font, each rendered once into a cell-sized image,
// so that a line of text is drawn by copying pixels instead of shaping and rasterising it.
//
// Implemented:  [x] the cell of the font: its real horizontal advance (fractional; column i
//                   starts at round(i * advance)), the line height and ascent of the text
//                   layout the edit uses, so both put the same text at the same place
//               [x] one opaque image per distinct character, text colour on base colour, made
//                   the first time the character is asked for; the device pixel ratio given
//               [x] fitsCell tells which characters cannot go through the atlas: wider or
//                   narrower than one cell (CJK, emoji, combining marks, zero-width ones),
//                   surrogates; whoever draws falls back to a text layout for their line
//               [x] at most maxGlyphs images; past that the cache starts again, so a file
//                   with every character in it cannot grow memory without bound
// Not provided: [ ] colour fonts, ligatures or kerning across cells (a fixed-pitch grid has
//                   none), glyph ink that spills over its cell (clipped).
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>

#include <array>
#include <vector>

class GlyphAtlas {
public:
    static constexpr int kDefaultMaxGlyphs = 4096;
    static constexpr int kPhases = 4;  // subpixel positions of a glyph within a pixel
    // Glyph images are at least this wide, padded with the base colour, so that the usual
    // cell is copied with a copy of fixed size.
    static constexpr int kFastWidthPx = 16;

    explicit GlyphAtlas(int maxGlyphs = kDefaultMaxGlyphs) : m_maxGlyphs(maxGlyphs) {}

    // Forgets every glyph; the next ones are made with this font, colours and pixel ratio.
    void reset(const QFont& font, const QColor& text, const QColor& base, qreal devicePixelRatio);

    const QFont& font() const { return m_font; }
    qreal advance() const { return m_advance; }      // logical pixels, fractional
    int lineHeight() const { return m_lineHeight; }  // logical pixels
    qreal ascent() const { return m_ascent; }        // logical pixels, from a line's top
    qreal devicePixelRatio() const { return m_dpr; }
    int cellWidthPx() const { return m_cellWidthPx; }    // device pixels of a glyph image
    int lineHeightPx() const { return m_lineHeightPx; }  // device pixels of a glyph image

    // Left edge of column col in device pixels, from the text origin, and the phase at which
    // its glyph is drawn past that edge (0 .. kPhases - 1 quarters of a pixel).
    int columnPx(qsizetype col, int* phase = nullptr) const;

    // True when ch takes exactly one cell and its glyph can be copied from the atlas.
    bool fitsCell(QChar ch);

    // The glyph image of ch (which fits a cell) drawn at phase: cellWidthPx() x
    // lineHeightPx(), opaque. Valid until the next call.
    const QImage& glyph(QChar ch, int phase = 0);

    // The same in one look-up: the glyph image, or null when ch does not fit a cell.
    const QImage* cellGlyph(QChar ch, int phase) {
        const int index = lookup(ch, phase);
        return index >= 0 ? &m_images[static_cast<std::size_t>(index)] : nullptr;
    }

    // How many glyph images are held now.
    int glyphCount() const { return static_cast<int>(m_images.size()); }

private:
    int lookup(QChar ch, int phase);  // index into m_images, or kWide; makes the glyph when new
    int make(QChar ch, int phase);
    void forget();

    static constexpr int kUnknown = -2;
    static constexpr int kWide = -1;

    int m_maxGlyphs;
    QFont m_font;
    QColor m_text, m_base;
    qreal m_dpr = 1;
    qreal m_advance = 1;
    qreal m_ascent = 0;
    int m_lineHeight = 1;
    int m_cellWidthPx = 1;
    int m_lineHeightPx = 1;
    std::array<int, 256 * kPhases> m_latin1{};  // the common case without hashing
    QHash<quint32, int> m_other;                // (character << 2) | phase
    std::vector<QImage> m_images;
};
