// CellGrid: a grid of styled character cells, eight bytes a cell, what a View draws on and what a
// terminal is known to show. The Screen keeps two (the drawing and the terminal's), a server
// viewer one (its terminal's, against a drawing shared by the viewers).
//
// A cell holds its code point, or a reference to its grapheme cluster in the grid's cluster
// store, its width, and its style: packed in the cell whenever the style has no 24-bit colour
// (default, 16 or 256 colours, attributes: 26 bits), else an index into the grid's table of
// 24-bit styles. The store and the table only grow until Clear (a drawing is cleared before each
// draw, so they hold that drawing's clusters and styles); a grid that is copied into cell by
// cell instead (the terminal's) compacts them, keeping only what its cells still use, once they
// hold more than twice that and a little, and its cluster store may be given a budget.
//
// Each row has a stamp that names its contents: a number from one counter shared by every grid,
// dropped by whatever writes the row and taken again when it is next asked for. A terminal's
// state keeps the hash of each row it drew with the row's stamp, and hashes only the rows whose
// stamp it has not seen.
#pragma once

#include "Colors.h"
#include "Picture.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tty {

// How characters reach the terminal: UTF-8, or ASCII with stand-ins for everything else.
enum class Charset { utf8, ascii };

// The ASCII stand-in of a character (block and box drawing, quotes, dashes...), '?' if none.
char AsciiStandIn(char32_t ch);

class CellGrid {
public:
    struct Cell {
        std::uint32_t text = U' ' | 1u << 25;  // code point or cluster offset (24 bits), cluster flag, width
        std::uint32_t style = 0;               // packed style, or kWideStyle | index into the 24-bit styles

        static constexpr std::uint32_t kCluster = 1u << 24;
        static constexpr std::uint32_t kWideStyle = 1u << 31;
        int Width() const { return static_cast<int>((text >> 25) & 3u); }  // 0: right half of a wide one
        bool IsCluster() const { return (text & kCluster) != 0; }
        std::uint32_t Value() const { return text & 0xFFFFFFu; }
        bool operator==(const Cell&) const = default;
    };
    static_assert(sizeof(Cell) == 8, "a cell costs eight bytes");

    CellGrid(int cols, int rows, Charset charset = Charset::utf8);

    int Cols() const { return m_nCols; }
    int Rows() const { return m_nRows; }
    Charset GetCharset() const { return m_charset; }

    // A new size, every cell a space.
    void Resize(int cols, int rows);
    // Every cell a space of the default style; the cluster store and style table emptied.
    void Clear();
    // Makes a row spaces of the default style (its clusters forgotten).
    void ClearRow(int row);

    // Writes ch at (col,row) in style; controls show as a space, a wide character takes two
    // cells (a space when only one is left), a zero-width one is dropped. Returns the next column.
    int Put(int col, int row, char32_t ch, const film::Style& style = {});
    // Writes a picture's cell the same way: its whole cluster, its width, its style.
    int PutCell(int col, int row, const film::Cell& cell);
    // Writes a row of a picture's cells from col, cut at the right edge, as PutCell each would.
    // Returns the next column.
    int PutCells(int col, int row, std::span<const film::Cell> cells);
    // Writes text from col, cut at the right edge. Returns the next column.
    int PutText(int col, int row, std::u32string_view text, const film::Style& style = {});
    // UTF-8 text (our own strings), the same way.
    int PutUtf8(int col, int row, std::string_view text, const film::Style& style = {});
    // Printable ASCII (0x20 to 0x7E, which the caller has checked) in the default style, a byte
    // a cell, cut at the right edge: what Put gives for each, without looking each one up.
    int PutAscii(int col, int row, std::string_view text);

    // A number that names the row's contents, never 0: the same for as long as nothing writes
    // the row (a scroll moves it with its row), and never given to other contents, in this grid
    // or another (a copy of a grid shares its stamps with its contents). Taken when first asked
    // for after a write, so writing a row costs no more than a store.
    std::uint64_t RowStamp(int row) const;

    // The text of a row in UTF-8, and a cell's style (for tests).
    std::string RowText(int row) const;
    film::Style StyleAt(int col, int row) const { return StyleOf(At(col, row)); }

    // --- for the renderer ---------------------------------------------------------------------
    const Cell& At(int col, int row) const { return m_cells[Index(col, row)]; }
    const Cell* RowCells(int row) const { return m_cells.data() + Index(0, row); }
    // A style's packed code, the same in every grid; kNotPacked for one with a 24-bit colour.
    static constexpr std::uint32_t kNotPacked = Cell::kWideStyle;
    static std::uint32_t PackedStyle(const film::Style& style);
    film::Style StyleOf(const Cell& cell) const;
    // The cell's style as a terminal of that depth shows it. A 24-bit style is brought within
    // a depth once for the drawing, however many terminals it is flushed to.
    film::Style StyleInDepth(const Cell& cell, ColorDepth depth) const;
    // A cell's text in UTF-8 (a cluster whole).
    std::string_view TextOf(const Cell& cell, std::string& scratch) const;
    // True when a cell of this grid and one of other show the same thing in the same style.
    bool Same(const Cell& mine, const CellGrid& other, const Cell& theirs,
              const film::Style& theirStyle) const;
    // Makes (col,row) show a code point of the default style, as another grid has it.
    void AssignPlain(int col, int row, const Cell& cell) {
        Cell& old = m_cells[Index(col, row)];
        if (old.IsCluster()) ForgetCluster(old);
        old = cell;
        Touch(row);
    }
    // Makes (col,row) show other's cell in style (the style as the terminal takes it).
    void Assign(int col, int row, const CellGrid& other, const Cell& theirs, const film::Style& style);
    // Moves rows top..bottom up by n (down for a negative n), as a terminal scrolls that region:
    // the rows moved out are lost, those left behind are spaces of the default style.
    void ScrollRows(int top, int bottom, int n);
    // Bytes held beyond the cells (the cluster store and the 24-bit styles), for the bounds' tests.
    std::size_t TableBytes() const;
    // The most bytes the cluster store may hold. A cell assigned a cluster past it is marked
    // unknown instead, so it matches nothing and is drawn again at each flush: the output stays
    // right and the memory bounded.
    void SetClusterBudget(std::size_t bytes) { m_clusterBudget = bytes; }

private:
    std::size_t Index(int col, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_nCols) +
               static_cast<std::size_t>(col);
    }
    Cell MakeCell(std::string_view cluster, char32_t first, int width, const film::Style& style);
    // Neighbouring cells mostly share a style: the last one's code is reused without a lookup.
    std::uint32_t StyleCode(const film::Style& style) {
        return style == m_lastStyle ? m_lastStyleCode : NewStyleCode(style);
    }
    std::uint32_t NewStyleCode(const film::Style& style);
    std::uint32_t ClusterOffset(std::string_view cluster);  // UINT32_MAX: no room
    // The row was written: its stamp is taken again when next asked for.
    void Touch(int row) { m_rowStamps[static_cast<std::size_t>(row)] = 0; }
    void TouchAll() { std::fill(m_rowStamps.begin(), m_rowStamps.end(), 0); }
    void Store(std::size_t index, const Cell& cell);
    void Blank(std::size_t index) { Store(index, Cell{}); }
    void ForgetCluster(const Cell& cell);
    int PutResolved(int col, int row, Cell cell, int width);
    void CompactIfNeeded();
    void ForgetStylesInDepth();

    int m_nCols = 0;
    int m_nRows = 0;
    Charset m_charset;
    std::vector<Cell> m_cells;
    mutable std::vector<std::uint64_t> m_rowStamps;  // by row; 0: written since its last stamp
    std::string m_clusters;                          // each: one length byte, then the UTF-8 bytes
    std::size_t m_liveClusterBytes = 0;
    std::size_t m_clusterBudget = 0xFFFFFF;
    std::vector<film::Style> m_wideStyles;
    std::map<std::uint64_t, std::uint32_t> m_wideIndex;
    // The style last coded, for the runs of cells that share one.
    film::Style m_lastStyle;
    std::uint32_t m_lastStyleCode = 0;
    mutable std::vector<film::Style> m_wideInDepth[4];  // by depth, filled as asked
    mutable std::vector<bool> m_wideInDepthKnown[4];
};

}  // namespace tty
