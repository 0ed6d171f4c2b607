#include "Screen.h"

namespace tty {

namespace {

void AppendCursorTo(std::string& out, int col, int row) {
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ';';
    out += std::to_string(col + 1);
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
        m_bFullRedraw = false;
    }
    std::string scratch;
    const int cols = drawing.Cols();
    for (int row = 0; row < drawing.Rows(); ++row) {
        bool placed = false;  // the cursor stands at col, known
        for (int col = 0; col < cols; ++col) {
            const CellGrid::Cell& want = drawing.At(col, row);
            const film::Style style = drawing.StyleInDepth(want, m_depth);
            if (m_shown.Same(m_shown.At(col, row), drawing, want, style)) {
                placed = false;
                continue;
            }
            m_shown.Assign(col, row, drawing, want, style);
            if (want.Width() == 0) {
                placed = false;  // drawn with the wide character on its left
                continue;
            }
            if (!placed) AppendCursorTo(out, col, row);
            if (style != m_pen) {
                AppendSgr(out, style);
                m_pen = style;
            }
            const std::string_view text = drawing.TextOf(want, scratch);
            if (drawing.GetCharset() == Charset::utf8) {
                out += text;
            } else {
                out.push_back(static_cast<unsigned char>(text[0]) < 0x80 ? text[0] : '?');
            }
            if (want.Width() == 2 && col + 1 < cols) {
                const CellGrid::Cell& right = drawing.At(col + 1, row);
                m_shown.Assign(col + 1, row, drawing, right, style);
                ++col;
            }
            // After anything but ASCII the next cell is placed explicitly.
            placed = !want.IsCluster() && want.Value() < 0x80;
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
