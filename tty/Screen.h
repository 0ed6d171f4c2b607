// Screen: the drawing of what a terminal should show and the cell-diff renderer that brings the
// terminal to it.
//
// Draw into Canvas() (or with Put/PutText/PutCell), then Flush writes to a sink only the cells
// that differ from what that terminal last received. The bytes are a small VT100/ANSI subset:
// cursor position (CUP) and forward (CUF), erase display, SGR, a scroll region (DECSTBM) moved
// by LF at its bottom or RI at its top, the alternate screen and cursor visibility. Every run of
// cells starts with an explicit CUP, and so does the cell after each non-ASCII character, so a
// terminal whose width table differs from ours cannot shift the grid. SGR is written only where
// a cell's style, as the terminal's depth shows it, differs from the terminal's pen, which is
// tracked across cursor moves and across flushes; a film without colour writes none.
//
// Rows the terminal shows moved up or down (text that scrolls) are scrolled there rather than
// written again, and rows it already shows are passed over whole: each row of both grids has a
// hash of its cells as the terminal shows them, so finding a scroll compares numbers, and rows
// are compared cell by cell only to confirm what the hashes suggest. A drawing's row is hashed
// again only when its stamp (see CellGrid) is one this state has not hashed: most flushes change
// a few rows, and a scroll moves rows with their stamps.
//
// A screen holds no global terminal state: one instance a terminal (the local one, or each
// viewer of a server), each with its own size and sink.
#pragma once

#include "ByteSink.h"
#include "CellGrid.h"
#include "Colors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tty {

using film::AppendUtf8;
using film::CharWidth;
using film::IsControl;

// What a terminal is known to show: its cells and its pen. Invalidate forgets it all.
class TerminalState {
public:
    // clusterBudget: the most bytes of grapheme clusters it remembers (see CellGrid).
    TerminalState(int cols, int rows, ColorDepth depth, std::size_t clusterBudget = 0xFFFFFF);

    int Cols() const { return m_shown.Cols(); }
    int Rows() const { return m_shown.Rows(); }
    ColorDepth Depth() const { return m_depth; }
    void SetDepth(ColorDepth depth);
    // The rows at the bottom that no scroll moves (a status line under the film).
    void KeepBottomRows(int rows) { m_fixedRows = rows > 0 ? rows : 0; }

    void Resize(int cols, int rows);
    void Invalidate() { m_bFullRedraw = true; }
    // Appends to out what brings the terminal to drawing (a grid of the same size).
    void AppendChanges(const CellGrid& drawing, std::string& out);
    // Bytes held beyond the cells: the grid's tables and what it keeps a row (for the bounds).
    std::size_t TableBytes() const {
        return m_shown.TableBytes() +
               (m_shownHash.capacity() + m_drawnHash.capacity() + m_drawnStamp.capacity() +
                m_hashed.stamp.capacity() + m_hashed.hash.capacity()) *
                   sizeof(std::uint64_t) +
               m_drawnExact.capacity() + m_hashed.exact.capacity() + m_rowPlaced.capacity() +
               m_scratch.capacity();
    }

    // A scroll worth writing saves at least this many rows (see FindScroll).
    static constexpr int kMinScrollGain = 3;

private:
    using Cell = CellGrid::Cell;
    struct Scroll {
        int top = 0, bottom = -1;        // the region
        int shift = 0;                   // rows up, or down when negative
        int runFirst = 0, runLast = -1;  // the drawing's rows it brings into place
        int gain = 0;
    };

    // A cell whose bits mean the same in the drawing and in what the terminal shows: its code
    // point, and a packed style the terminal takes as it is.
    bool BitsExact(const Cell& cell) const {
        return !cell.IsCluster() && (cell.style == 0 || (m_bPackedAsIs && !(cell.style & Cell::kWideStyle)));
    }
    std::uint64_t CanonicalCell(const CellGrid& grid, const Cell& cell) const;
    void HashDrawing(const CellGrid& drawing);
    // The row of the last drawing hashed that had this stamp, or -1; near is where to look first.
    int HashedRowOf(std::uint64_t stamp, int near) const;
    // Hashes depend on the depth and the size: a change of either hashes every row again.
    void ForgetHashedRows();
    bool RowMatches(const CellGrid& drawing, int drawnRow, int shownRow) const;
    Scroll FindScroll();
    void ApplyScroll(const Scroll& scroll, std::string& out);
    void AppendRow(const CellGrid& drawing, int row, std::string& out);

    CellGrid m_shown;
    film::Style m_pen;
    std::uint32_t m_penCode = 0;  // the pen's packed style (0 the default), or kNotPacked
    ColorDepth m_depth;
    bool m_bPackedAsIs;  // the depth takes every packed style unchanged (256 colours or more)
    bool m_bFullRedraw = true;
    int m_fixedRows = 0;
    std::uint64_t m_blankRowHash = 0;
    std::vector<std::uint64_t> m_shownHash;  // each row as the terminal shows it
    // Scratch for one flush: the drawing's rows hashed the same way, whether a row's cells are
    // all BitsExact, and the rows a scroll has already brought into place.
    std::vector<std::uint64_t> m_drawnHash;
    std::vector<char> m_drawnExact;
    std::vector<std::uint64_t> m_drawnStamp;
    std::vector<char> m_rowPlaced;
    std::vector<int> m_differs, m_kept;  // FindScroll's running counts
    // The last drawing's rows as hashed, kept across flushes: a row whose stamp is here is not
    // hashed again. A stamp 0 (never a row's) marks a row not hashed.
    struct HashedRows {
        std::vector<std::uint64_t> stamp, hash;
        std::vector<char> exact;
        std::uint64_t newest = 0;  // the largest stamp held: a newer one is not here
    };
    HashedRows m_hashed;
    int m_hashedShift = 0;          // where the last row found elsewhere was found, from its own
    mutable std::string m_scratch;  // a cell's text, while it is hashed or written
};

class Screen {
public:
    Screen(int cols, int rows, Charset charset = Charset::utf8, ColorDepth depth = ColorDepth::truecolor);

    int Cols() const { return m_drawing.Cols(); }
    int Rows() const { return m_drawing.Rows(); }
    Charset GetCharset() const { return m_drawing.GetCharset(); }
    ColorDepth Depth() const { return m_terminal.Depth(); }
    void SetDepth(ColorDepth depth) { m_terminal.SetDepth(depth); }

    // A new size: the contents are cleared and the next Flush repaints everything.
    void Resize(int cols, int rows);
    // Forget what the terminal shows: the next Flush erases it and repaints everything.
    void Invalidate() { m_terminal.Invalidate(); }
    // The rows at the bottom that no scroll moves (the status line).
    void KeepBottomRows(int rows) { m_terminal.KeepBottomRows(rows); }

    // The drawing, and the ways to draw on it (see CellGrid).
    CellGrid& Canvas() { return m_drawing; }
    const CellGrid& Canvas() const { return m_drawing; }
    void Clear() { m_drawing.Clear(); }
    int Put(int col, int row, char32_t ch, const film::Style& style = {}) {
        return m_drawing.Put(col, row, ch, style);
    }
    int PutCell(int col, int row, const film::Cell& cell) { return m_drawing.PutCell(col, row, cell); }
    int PutText(int col, int row, std::u32string_view text) { return m_drawing.PutText(col, row, text); }
    int PutUtf8(int col, int row, std::string_view text) { return m_drawing.PutUtf8(col, row, text); }

    // Writes the changed cells to sink, in one Write. Returns the bytes written.
    std::size_t Flush(ByteSink& sink);

    // The text of a row as the terminal will show it after a Flush, in UTF-8 (for tests).
    std::string RowText(int row) const { return m_drawing.RowText(row); }

    // What to write to take a terminal over, and to give it back.
    static std::string_view EnterSequence();  // alternate screen, cursor hidden, erased
    static std::string_view LeaveSequence();  // SGR reset, cursor shown, main screen

private:
    CellGrid m_drawing;
    TerminalState m_terminal;
    std::string m_out;  // reused between flushes
};

}  // namespace tty
