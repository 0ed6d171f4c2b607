// Screen: a grid of character cells and the cell-diff renderer that brings a terminal to it.
//
// Draw into the screen with Put/PutText, then Flush writes to a sink only the cells that differ
// from what that terminal last received. The bytes are a small VT100/ANSI subset: cursor
// position (CUP), erase display, SGR reset, the alternate screen and cursor visibility. Every
// run of cells starts with an explicit CUP, and so does the cell after each non-ASCII character,
// so a terminal whose width table differs from ours cannot shift the grid.
//
// A screen holds no global terminal state: one instance a terminal (the local one, or each
// viewer of a server), each with its own size and sink.
#pragma once

#include "ByteSink.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tty {

// Appends code point cp to out in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// How characters reach the terminal: UTF-8, or ASCII with stand-ins for everything else.
enum class Charset { utf8, ascii };

// Columns a character takes on screen (utf8proc's table): 0, 1 or 2.
int CharWidth(char32_t ch);
// True for what must never reach a terminal: C0 controls (tab too: it is laid out by the
// caller), DEL, C1 controls, and the surrogates and non-characters.
bool IsControl(char32_t ch);

class Screen {
public:
    Screen(int cols, int rows, Charset charset = Charset::utf8);

    int Cols() const { return m_nCols; }
    int Rows() const { return m_nRows; }
    Charset GetCharset() const { return m_charset; }

    // A new size: the contents are cleared and the next Flush repaints everything.
    void Resize(int cols, int rows);
    // Forget what the terminal shows: the next Flush erases it and repaints everything.
    void Invalidate();
    // Fill every cell with a space.
    void Clear();
    // Takes the cells drawn on another screen of the same size as this one's next contents, so
    // one drawing can be flushed to many terminals, each against what it shows.
    void CopyCellsFrom(const Screen& drawn);

    // Writes ch at (col,row); controls show as a space, a wide character takes two cells (a
    // space when only one is left), a zero-width one is dropped. Returns the next column.
    int Put(int col, int row, char32_t ch);
    // Writes text from col, cut at the right edge. Returns the next column.
    int PutText(int col, int row, std::u32string_view text);
    // UTF-8 text (our own strings), the same way.
    int PutUtf8(int col, int row, std::string_view text);

    // Writes the changed cells to sink, in one Write. Returns the bytes written.
    std::size_t Flush(ByteSink& sink);

    // The text of a row as the terminal will show it after a Flush, in UTF-8 (for tests).
    std::string RowText(int row) const;

    // What to write to take a terminal over, and to give it back.
    static std::string_view EnterSequence();  // alternate screen, cursor hidden, erased
    static std::string_view LeaveSequence();  // SGR reset, cursor shown, main screen

private:
    // Four bytes a cell: a server keeps one grid for each of its viewers.
    struct Cell {
        char32_t ch : 24 = U' ';  // every code point fits in 21 bits
        char32_t width : 8 = 1;   // 2: a wide character, 0: the right half of one
        bool operator==(const Cell&) const = default;
    };
    Cell& At(std::vector<Cell>& cells, int col, int row) {
        return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_nCols) +
                     static_cast<std::size_t>(col)];
    }
    void AppendChar(std::string& out, char32_t ch) const;

    int m_nCols;
    int m_nRows;
    Charset m_charset;
    std::vector<Cell> m_back;   // what is drawn
    std::vector<Cell> m_front;  // what the terminal shows
    bool m_bFullRedraw = true;
    std::string m_out;  // reused between flushes
};

// The ASCII stand-in of a character (block and box drawing, quotes, dashes...), '?' if none.
char AsciiStandIn(char32_t ch);

}  // namespace tty
