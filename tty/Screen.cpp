#include "Screen.h"

#include <utf8proc.h>

#include <algorithm>

namespace tty {

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

void AppendCursorTo(std::string& out, int col, int row) {
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ';';
    out += std::to_string(col + 1);
    out += 'H';
}

}  // namespace

bool IsControl(char32_t ch) {
    return ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || (ch >= 0xD800 && ch < 0xE000) || ch > 0x10FFFF ||
           ch == 0x2028 || ch == 0x2029 || (ch & 0xFFFE) == 0xFFFE || (ch >= 0xFDD0 && ch <= 0xFDEF);
}

int CharWidth(char32_t ch) {
    if (ch < 0x7F) return 1;
    const int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(ch));
    return std::clamp(width, 0, 2);
}

char AsciiStandIn(char32_t ch) {
    if (ch < 0x80) return static_cast<char>(ch);
    if (ch >= 0x2500 && ch <= 0x257F) {  // box drawing
        if (ch == 0x2500 || ch == 0x2501 || ch == 0x2550) return '-';
        if (ch == 0x2502 || ch == 0x2503 || ch == 0x2551) return '|';
        return '+';
    }
    if (ch >= 0x2580 && ch <= 0x259F) return '#';  // blocks and shades
    switch (ch) {
        case 0xA0:
            return ' ';
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0xB4:
            return '\'';
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0xAB:
        case 0xBB:
            return '"';
        case 0x2013:
        case 0x2014:
        case 0x2212:
            return '-';
        case 0x2022:
        case 0xB7:
        case 0x2219:
            return '*';
        case 0x2026:
            return '.';
        case 0xD7:
            return 'x';
        case 0x2190:
            return '<';
        case 0x2192:
            return '>';
        case 0x25A0:
        case 0x25CF:
            return '#';
        case 0x25B6:
        case 0x25BA:
            return '>';
        case 0x25C0:
        case 0x25C4:
            return '<';
        default:
            break;
    }
    // Latin letters with marks: their base letter, through utf8proc's decomposition.
    utf8proc_int32_t parts[4];
    utf8proc_int32_t last = 0;
    const utf8proc_ssize_t n =
        utf8proc_decompose_char(static_cast<utf8proc_int32_t>(ch), parts, 4, UTF8PROC_DECOMPOSE, &last);
    if (n > 0 && parts[0] > 0x20 && parts[0] < 0x7F) return static_cast<char>(parts[0]);
    return '?';
}

Screen::Screen(int cols, int rows, Charset charset) : m_nCols(0), m_nRows(0), m_charset(charset) {
    Resize(cols, rows);
}

void Screen::Resize(int cols, int rows) {
    m_nCols = std::max(cols, 0);
    m_nRows = std::max(rows, 0);
    const std::size_t n = static_cast<std::size_t>(m_nCols) * static_cast<std::size_t>(m_nRows);
    m_back.assign(n, Cell{});
    m_front.assign(n, Cell{});
    m_bFullRedraw = true;
}

void Screen::Invalidate() {
    m_bFullRedraw = true;
}

void Screen::Clear() {
    std::fill(m_back.begin(), m_back.end(), Cell{});
}

void Screen::CopyCellsFrom(const Screen& drawn) {
    if (drawn.m_nCols == m_nCols && drawn.m_nRows == m_nRows) m_back = drawn.m_back;
}

int Screen::Put(int col, int row, char32_t ch) {
    if (row < 0 || row >= m_nRows || col >= m_nCols) return col;
    if (IsControl(ch)) ch = U' ';
    int width = CharWidth(ch);
    if (m_charset == Charset::ascii && ch >= 0x80) {
        ch = static_cast<char32_t>(AsciiStandIn(ch));
        width = 1;
    }
    if (width == 0) return col;  // a combining mark: dropped, never stacked on a cell
    if (col < 0) return col + width;
    if (width == 2 && col + 1 >= m_nCols) {
        ch = U' ';  // half a wide character does not fit
        width = 1;
    }
    // Overwriting half of a wide character leaves its other half a space.
    Cell& cell = At(m_back, col, row);
    if (cell.width == 0 && col > 0) At(m_back, col - 1, row) = Cell{};
    if (cell.width == 2 && col + 1 < m_nCols) At(m_back, col + 1, row) = Cell{};
    cell = Cell{ch & 0xFFFFFFu, static_cast<std::uint8_t>(width)};  // code points fit in 24 bits
    if (width == 2) {
        Cell& right = At(m_back, col + 1, row);
        if (right.width == 2 && col + 2 < m_nCols) At(m_back, col + 2, row) = Cell{};
        right = Cell{U' ', 0};
    }
    return col + width;
}

int Screen::PutText(int col, int row, std::u32string_view text) {
    for (const char32_t ch : text) {
        if (col >= m_nCols) break;
        col = Put(col, row, ch);
    }
    return col;
}

int Screen::PutUtf8(int col, int row, std::string_view text) {
    std::u32string decoded;
    utf8proc_int32_t cp = 0;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) {
            decoded.push_back(U'?');
            ++p;
            --left;
            continue;
        }
        decoded.push_back(static_cast<char32_t>(cp));
        p += n;
        left -= n;
    }
    return PutText(col, row, decoded);
}

void Screen::AppendChar(std::string& out, char32_t ch) const {
    if (m_charset == Charset::utf8) {
        AppendUtf8(out, ch);
    } else {
        out.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
    }
}

std::size_t Screen::Flush(ByteSink& sink) {
    m_out.clear();
    if (m_bFullRedraw) {
        m_out += "\x1b[0m\x1b[H\x1b[2J";
        std::fill(m_front.begin(), m_front.end(), Cell{});
        m_bFullRedraw = false;
    }
    for (int row = 0; row < m_nRows; ++row) {
        bool placed = false;  // the cursor stands at col, known
        for (int col = 0; col < m_nCols; ++col) {
            Cell& want = At(m_back, col, row);
            Cell& have = At(m_front, col, row);
            if (want == have) {
                placed = false;
                continue;
            }
            have = want;
            if (want.width == 0) {
                placed = false;  // drawn with the wide character on its left
                continue;
            }
            if (!placed) AppendCursorTo(m_out, col, row);
            AppendChar(m_out, want.ch);
            if (want.width == 2 && col + 1 < m_nCols) {
                At(m_front, col + 1, row) = At(m_back, col + 1, row);
                ++col;
            }
            // After anything but ASCII the next cell is placed explicitly.
            placed = want.ch < 0x80;
        }
    }
    if (!m_out.empty()) sink.Write(m_out);
    return m_out.size();
}

std::string Screen::RowText(int row) const {
    std::string out;
    for (int col = 0; col < m_nCols; ++col) {
        const Cell& cell = m_back[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_nCols) +
                                  static_cast<std::size_t>(col)];
        if (cell.width != 0) AppendUtf8(out, cell.ch);
    }
    return out;
}

std::string_view Screen::EnterSequence() {
    return "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
}

std::string_view Screen::LeaveSequence() {
    return "\x1b[0m\x1b[?25h\x1b[?1049l";
}

}  // namespace tty
