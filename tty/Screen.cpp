#include "Screen.h"

namespace tty {

namespace {

void AppendNumber(std::string& out, int n) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (count > 0) out.push_back(digits[--count]);
}

// Forward along the row: shorter than a full position, and far more common.
void AppendCursorForward(std::string& out, int count) {
    out += "\x1b[";
    if (count > 1) AppendNumber(out, count);
    out += 'C';
}

void AppendCursorTo(std::string& out, int col, int row) {
    out += "\x1b[";
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, col + 1);
    out += 'H';
}

}  // namespace

TerminalState::TerminalState(int cols, int rows, ColorDepth depth, std::size_t clusterBudget)
    : m_shown(cols, rows), m_depth(depth) {
    m_shown.SetClusterBudget(clusterBudget);
}

void TerminalState::SetDepth(ColorDepth depth) {
    if (depth == m_depth) return;
    m_depth = depth;
    m_bFullRedraw = true;
}

void TerminalState::Resize(int cols, int rows) {
    m_shown.Resize(cols, rows);
    m_bFullRedraw = true;
}

void TerminalState::AppendChanges(const CellGrid& drawing, std::string& out) {
    if (drawing.Cols() != m_shown.Cols() || drawing.Rows() != m_shown.Rows()) return;
    if (m_bFullRedraw) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        m_shown.Clear();
        m_pen = {};
        m_bPenDefault = true;
        m_bFullRedraw = false;
    }
    std::string scratch;
    const int cols = drawing.Cols();
    const bool utf8 = drawing.GetCharset() == Charset::utf8;
    for (int row = 0; row < drawing.Rows(); ++row) {
        int at = -1;  // the column the cursor stands at on this row, when known
        for (int col = 0; col < cols; ++col) {
            const CellGrid::Cell& want = drawing.At(col, row);
            // A code point in the default style (most cells) is the same bits in either grid.
            const bool plain = want.style == 0 && !want.IsCluster();
            film::Style style;
            if (plain) {
                if (m_shown.At(col, row) == want) continue;
                m_shown.AssignPlain(col, row, want);
            } else {
                style = drawing.StyleInDepth(want, m_depth);
                if (m_shown.Same(m_shown.At(col, row), drawing, want, style)) continue;
                m_shown.Assign(col, row, drawing, want, style);
            }
            if (want.Width() == 0) continue;  // drawn with the wide character on its left
            if (at >= 0 && at < col) {
                AppendCursorForward(out, col - at);
            } else if (at != col) {
                AppendCursorTo(out, col, row);
            }
            if (plain ? !m_bPenDefault : style != m_pen) {
                AppendSgr(out, style);
                m_pen = style;
                m_bPenDefault = style.IsDefault();
            }
            const bool ascii = !want.IsCluster() && want.Value() < 0x80;
            if (ascii) {
                out.push_back(static_cast<char>(want.Value()));
            } else if (utf8) {
                out += drawing.TextOf(want, scratch);
            } else {
                out.push_back('?');
            }
            if (want.Width() == 2 && col + 1 < cols) {
                const CellGrid::Cell& right = drawing.At(col + 1, row);
                m_shown.Assign(col + 1, row, drawing, right, style);
                ++col;
            }
            // After anything but ASCII the next cell is placed explicitly; so is the cell after
            // the last column, where terminals differ on the pending wrap.
            at = ascii && col + 1 < cols ? col + 1 : -1;
        }
    }
}

Screen::Screen(int cols, int rows, Charset charset, ColorDepth depth)
    : m_drawing(cols, rows, charset), m_terminal(cols, rows, depth) {}

void Screen::Resize(int cols, int rows) {
    m_drawing.Resize(cols, rows);
    m_terminal.Resize(cols, rows);
}

std::size_t Screen::Flush(ByteSink& sink) {
    m_out.clear();
    m_terminal.AppendChanges(m_drawing, m_out);
    if (!m_out.empty()) sink.Write(m_out);
    return m_out.size();
}

std::string_view Screen::EnterSequence() {
    return "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
}

std::string_view Screen::LeaveSequence() {
    return "\x1b[0m\x1b[?25h\x1b[?1049l";
}

}  // namespace tty
