#include "Screen.h"

#include <algorithm>
#include <cstring>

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

// Row hashes: each cell's canonical word folded in, a multiply a cell.
constexpr std::uint64_t kHashSeed = 0xCBF29CE484222325ull;
inline std::uint64_t Fold(std::uint64_t h, std::uint64_t word) {
    h ^= word;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

}  // namespace

TerminalState::TerminalState(int cols, int rows, ColorDepth depth, std::size_t clusterBudget)
    : m_shown(cols, rows), m_depth(depth), m_bPackedAsIs(depth >= ColorDepth::indexed256) {
    m_shown.SetClusterBudget(clusterBudget);
    Resize(cols, rows);
}

void TerminalState::SetDepth(ColorDepth depth) {
    if (depth == m_depth) return;
    m_depth = depth;
    m_bPackedAsIs = depth >= ColorDepth::indexed256;
    m_bFullRedraw = true;
    ForgetHashedRows();
}

void TerminalState::ForgetHashedRows() {
    const auto count = static_cast<std::size_t>(m_shown.Rows());
    m_hashed.stamp.assign(count, 0);
    m_hashed.hash.assign(count, 0);
    m_hashed.exact.assign(count, 0);
    m_hashed.newest = 0;
    m_hashedShift = 0;
}

void TerminalState::Resize(int cols, int rows) {
    m_shown.Resize(cols, rows);
    std::uint64_t blank = kHashSeed;
    const Cell space;
    for (int col = 0; col < m_shown.Cols(); ++col) blank = Fold(blank, CanonicalCell(m_shown, space));
    m_blankRowHash = blank;
    const auto count = static_cast<std::size_t>(m_shown.Rows());
    m_shownHash.assign(count, blank);
    m_drawnHash.assign(count, 0);
    m_drawnExact.assign(count, 0);
    m_drawnStamp.assign(count, 0);
    m_rowPlaced.assign(count, 0);
    m_bFullRedraw = true;
    ForgetHashedRows();
}

// A cell as the terminal shows it, in one word: its text (a cluster by a hash of its bytes) and
// its style as the terminal's depth takes it, packed when it packs, else by a hash of its
// colours. Two cells that show the same give the same word, whichever grid they are in; for a
// BitsExact cell the word is its bits, as HashDrawing folds them.
std::uint64_t TerminalState::CanonicalCell(const CellGrid& grid, const Cell& cell) const {
    std::uint64_t text = cell.text;
    if (cell.IsCluster()) {
        const std::string_view bytes = grid.TextOf(cell, m_scratch);
        text = static_cast<std::uint64_t>(cell.Width()) << 62 | 1ull << 61;
        for (const char c : bytes) text = Fold(text, static_cast<unsigned char>(c));
    }
    std::uint64_t style = cell.style;
    if (!BitsExact(cell) && style != 0) {
        const film::Style inDepth = grid.StyleInDepth(cell, m_depth);
        style = CellGrid::PackedStyle(inDepth);
        if (style == CellGrid::kNotPacked) {
            const auto part = [](const film::Color& c) {
                return static_cast<std::uint64_t>(c.kind) << 24 | static_cast<std::uint64_t>(c.r) << 16 |
                       static_cast<std::uint64_t>(c.g) << 8 | c.b;
            };
            style = Fold(Fold(part(inDepth.foreground), part(inDepth.background)), inDepth.attributes) |
                    1ull << 63;
        }
    }
    return text ^ (style << 32 | style >> 32);
}

int TerminalState::HashedRowOf(std::uint64_t stamp, int near) const {
    if (stamp > m_hashed.newest) return -1;  // written since: most rows a flush hashes
    const int rows = static_cast<int>(m_hashed.stamp.size());
    if (near >= 0 && near < rows && m_hashed.stamp[static_cast<std::size_t>(near)] == stamp) return near;
    const auto found = std::find(m_hashed.stamp.begin(), m_hashed.stamp.end(), stamp);
    return found == m_hashed.stamp.end() ? -1 : static_cast<int>(found - m_hashed.stamp.begin());
}

void TerminalState::HashDrawing(const CellGrid& drawing) {
    const int cols = drawing.Cols();
    std::uint64_t newest = 0;
    for (int row = 0; row < drawing.Rows(); ++row) {
        const auto r = static_cast<std::size_t>(row);
        const std::uint64_t stamp = drawing.RowStamp(row);
        m_drawnStamp[r] = stamp;
        newest = std::max(newest, stamp);
        // The row as it was hashed, where it was or where a scroll brought it from.
        const int was = m_hashed.stamp[r] == stamp ? row : HashedRowOf(stamp, row + m_hashedShift);
        if (was >= 0) {
            m_hashedShift = was - row;
            m_drawnHash[r] = m_hashed.hash[static_cast<std::size_t>(was)];
            m_drawnExact[r] = m_hashed.exact[static_cast<std::size_t>(was)];
            continue;
        }
        const Cell* cells = drawing.RowCells(row);
        std::uint64_t h = kHashSeed;
        bool exact = true;
        for (int col = 0; col < cols; ++col) {
            const Cell& cell = cells[col];
            if (BitsExact(cell)) {
                h = Fold(h, cell.text ^ static_cast<std::uint64_t>(cell.style) << 32);
            } else {
                exact = false;
                h = Fold(h, CanonicalCell(drawing, cell));
            }
        }
        m_drawnHash[r] = h;
        m_drawnExact[r] = exact;
    }
    m_hashed.stamp.swap(m_drawnStamp);
    std::copy(m_drawnHash.begin(), m_drawnHash.end(), m_hashed.hash.begin());
    std::copy(m_drawnExact.begin(), m_drawnExact.end(), m_hashed.exact.begin());
    m_hashed.newest = newest;
}

bool TerminalState::RowMatches(const CellGrid& drawing, int drawnRow, int shownRow) const {
    const Cell* want = drawing.RowCells(drawnRow);
    const Cell* have = m_shown.RowCells(shownRow);
    const auto cols = static_cast<std::size_t>(drawing.Cols());
    // Bits that mean the same in both grids are compared whole.
    if (m_drawnExact[static_cast<std::size_t>(drawnRow)])
        return std::memcmp(want, have, cols * sizeof(Cell)) == 0;
    for (std::size_t col = 0; col < cols; ++col) {
        if (BitsExact(want[col])) {
            if (want[col] != have[col]) return false;
        } else if (!m_shown.Same(have[col], drawing, want[col], drawing.StyleInDepth(want[col], m_depth))) {
            return false;
        }
    }
    return true;
}

// The scroll that saves the most rows: for each shift, each run of the drawing's rows that the
// terminal shows that many rows lower (a scroll up) or higher (down). A run's gain is its rows
// that differ where they are, less the rows the scroll would blank that were right already.
// Scrolling costs about 20 bytes (the region, a cursor move, a line feed or reverse index a
// row, the region's reset, perhaps a pen reset); a row written instead costs at least a cursor
// move and one cell, and in text that scrolls most of its cells. From kMinScrollGain rows on
// the scroll writes less even when each row differs in one cell only.
TerminalState::Scroll TerminalState::FindScroll() {
    Scroll best;
    const int limit = Rows() - m_fixedRows;  // rows 0..limit-1 may move
    if (limit < 2) return best;
    const auto at = [](const std::vector<std::uint64_t>& v, int i) { return v[static_cast<std::size_t>(i)]; };
    // Running counts over rows: differing where they are, and right but not blank.
    std::vector<int>& differs = m_differs;
    std::vector<int>& kept = m_kept;
    differs.assign(static_cast<std::size_t>(limit) + 1, 0);
    kept.assign(differs.size(), 0);
    for (int r = 0; r < limit; ++r) {
        const bool same = at(m_drawnHash, r) == at(m_shownHash, r);
        differs[static_cast<std::size_t>(r) + 1] = differs[static_cast<std::size_t>(r)] + !same;
        kept[static_cast<std::size_t>(r) + 1] =
            kept[static_cast<std::size_t>(r)] + (same && at(m_drawnHash, r) != m_blankRowHash);
    }
    const auto count = [](const std::vector<int>& sums, int first, int last) {
        return sums[static_cast<std::size_t>(last) + 1] - sums[static_cast<std::size_t>(first)];
    };
    if (differs[static_cast<std::size_t>(limit)] < kMinScrollGain) return best;
    for (int n = 1; n < limit; ++n) {
        for (const int shift : {n, -n}) {
            // Drawing row r shows what the terminal has at r + shift.
            const int first = shift > 0 ? 0 : n, last = shift > 0 ? limit - 1 - n : limit - 1;
            for (int r = first; r <= last;) {
                if (at(m_drawnHash, r) != at(m_shownHash, r + shift)) {
                    ++r;
                    continue;
                }
                const int runFirst = r;
                while (r <= last && at(m_drawnHash, r) == at(m_shownHash, r + shift)) ++r;
                const int runLast = r - 1;
                Scroll s;
                s.shift = shift;
                s.runFirst = runFirst;
                s.runLast = runLast;
                // The region's other rows are those the scroll leaves blank.
                s.top = shift > 0 ? runFirst : runFirst - n;
                s.bottom = shift > 0 ? runLast + n : runLast;
                const int blankFirst = shift > 0 ? runLast + 1 : s.top, blankLast = blankFirst + n - 1;
                s.gain = count(differs, runFirst, runLast) - count(kept, blankFirst, blankLast);
                if (s.gain > best.gain) best = s;
            }
        }
    }
    return best;
}

void TerminalState::ApplyScroll(const Scroll& scroll, std::string& out) {
    // New lines take the pen's background on many terminals: scroll with the default pen.
    if (m_penCode != 0) {
        out += "\x1b[0m";
        m_pen = {};
        m_penCode = 0;
    }
    const int n = scroll.shift > 0 ? scroll.shift : -scroll.shift;
    // Setting the region and resetting it both home the cursor: each row's first cell is placed
    // explicitly afterwards.
    out += "\x1b[";
    AppendNumber(out, scroll.top + 1);
    out += ';';
    AppendNumber(out, scroll.bottom + 1);
    out += 'r';
    if (scroll.shift > 0) {
        AppendCursorTo(out, 0, scroll.bottom);
        out.append(static_cast<std::size_t>(n), '\n');
    } else {
        AppendCursorTo(out, 0, scroll.top);
        for (int i = 0; i < n; ++i) out += "\x1bM";
    }
    out += "\x1b[r";
    m_shown.ScrollRows(scroll.top, scroll.bottom, scroll.shift);
    const auto begin = m_shownHash.begin();
    if (scroll.shift > 0) {
        std::move(begin + scroll.top + n, begin + scroll.bottom + 1, begin + scroll.top);
        std::fill(begin + scroll.bottom + 1 - n, begin + scroll.bottom + 1, m_blankRowHash);
    } else {
        std::move_backward(begin + scroll.top, begin + scroll.bottom + 1 - n, begin + scroll.bottom + 1);
        std::fill(begin + scroll.top, begin + scroll.top + n, m_blankRowHash);
    }
    for (int r = scroll.runFirst; r <= scroll.runLast; ++r) m_rowPlaced[static_cast<std::size_t>(r)] = 1;
}

void TerminalState::AppendChanges(const CellGrid& drawing, std::string& out) {
    if (drawing.Cols() != m_shown.Cols() || drawing.Rows() != m_shown.Rows()) return;
    HashDrawing(drawing);
    std::fill(m_rowPlaced.begin(), m_rowPlaced.end(), 0);
    if (m_bFullRedraw) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        m_shown.Clear();
        std::fill(m_shownHash.begin(), m_shownHash.end(), m_blankRowHash);
        m_pen = {};
        m_penCode = 0;
        m_bFullRedraw = false;
    } else {
        const Scroll scroll = FindScroll();
        bool confirmed = scroll.gain >= kMinScrollGain;
        for (int r = scroll.runFirst; confirmed && r <= scroll.runLast; ++r)
            confirmed = RowMatches(drawing, r, r + scroll.shift);
        if (confirmed) ApplyScroll(scroll, out);
    }
    for (int row = 0; row < drawing.Rows(); ++row) {
        const auto r = static_cast<std::size_t>(row);
        if (m_rowPlaced[r]) continue;
        if (m_drawnHash[r] == m_shownHash[r] && RowMatches(drawing, row, row)) continue;
        AppendRow(drawing, row, out);
    }
    // Every row now shows the drawing's (a cell past the cluster budget aside, which the next
    // flush finds when it confirms the row).
    m_shownHash.swap(m_drawnHash);
}

void TerminalState::AppendRow(const CellGrid& drawing, int row, std::string& out) {
    const int cols = drawing.Cols();
    const bool utf8 = drawing.GetCharset() == Charset::utf8;
    const Cell* wantRow = drawing.RowCells(row);
    const Cell* haveRow = m_shown.RowCells(row);
    int at = -1;  // the column the cursor stands at on this row, when known
    for (int col = 0; col < cols; ++col) {
        const Cell& want = wantRow[col];
        // Most cells: the same bits in either grid, compared and copied without their style.
        const bool exact = BitsExact(want);
        film::Style style;
        if (exact) {
            if (haveRow[col] == want) continue;
            m_shown.AssignPlain(col, row, want);
        } else {
            style = drawing.StyleInDepth(want, m_depth);
            if (m_shown.Same(haveRow[col], drawing, want, style)) continue;
            m_shown.Assign(col, row, drawing, want, style);
        }
        if (want.Width() == 0) continue;  // drawn with the wide character on its left
        if (at >= 0 && at < col) {
            AppendCursorForward(out, col - at);
        } else if (at != col) {
            AppendCursorTo(out, col, row);
        }
        if (exact) {
            if (want.style != m_penCode) {
                m_pen = drawing.StyleOf(want);
                m_penCode = want.style;
                AppendSgr(out, m_pen);
            }
        } else if (style != m_pen) {
            AppendSgr(out, style);
            m_pen = style;
            m_penCode = CellGrid::PackedStyle(style);
        }
        const bool ascii = !want.IsCluster() && want.Value() < 0x80;
        if (ascii) {
            out.push_back(static_cast<char>(want.Value()));
        } else if (utf8) {
            out += drawing.TextOf(want, m_scratch);
        } else {
            out.push_back('?');
        }
        if (want.Width() == 2 && col + 1 < cols) {
            // The right half has the left's style.
            const Cell& right = wantRow[col + 1];
            if (exact) {
                m_shown.AssignPlain(col + 1, row, right);
            } else {
                m_shown.Assign(col + 1, row, drawing, right, style);
            }
            ++col;
        }
        // After anything but ASCII the next cell is placed explicitly; so is the cell after
        // the last column, where terminals differ on the pending wrap.
        at = ascii && col + 1 < cols ? col + 1 : -1;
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
