/*
 * Stores styled characters in 8-byte cells. Multi-code-point clusters live in one append-only
 * string and 24-bit styles in a table indexed by a map; TextOf and StyleOf read them back. Every
 * write zeroes its row's stamp through Touch, and RowStamp draws a fresh number only when asked,
 * from a counter shared by all grids. Store and ForgetCluster keep a count of live cluster bytes,
 * so that CompactIfNeeded, run before each new cluster, can rebuild the store and the style table
 * once most of them are dead. Style codes are cached for runs of equal styles, and per-depth style
 * conversions are cached until the table changes.
 */
#include "CellGrid.h"

#include <utf8proc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace tty {

namespace {

// 0x1FF fills nine bits and is above every real code (at most 272), so it marks a colour that
// cannot be packed.
constexpr std::uint32_t kNoPackedColor = 0x1FF;

// 0 the default, 1-16 the basic colours, 17-272 the indexed ones; 24-bit colours have no code.
std::uint32_t ColorCode(const film::Color& color) {
    switch (color.kind) {
        case film::Color::Kind::standard:
            return 0;
        case film::Color::Kind::basic:
            // Basic colours 0..15 map to codes 1..16, and indexed 0..255 to 17..272; both fit in
            // nine bits.
            return 1u + (color.r & 15u);
        case film::Color::Kind::indexed:
            return 17u + color.r;
        case film::Color::Kind::rgb:
            break;
    }
    return kNoPackedColor;
}

// This reverses ColorCode; for example, code 20 gives Indexed(3) and code 0 the default colour.
film::Color ColorOfCode(std::uint32_t code) {
    if (code == 0) return {};
    if (code <= 16) return film::Color::Basic(static_cast<int>(code - 1));
    return film::Color::Indexed(static_cast<int>(code - 17));
}

// Each colour becomes its kind above its three bytes. The foreground is shifted to bit 34, the
// background to bit 8, and the attributes take the low byte, so equal styles give equal keys.
std::uint64_t WideKey(const film::Style& style) {
    const auto part = [](const film::Color& c) {
        return static_cast<std::uint64_t>(c.kind) << 24 | static_cast<std::uint64_t>(c.r) << 16 |
               static_cast<std::uint64_t>(c.g) << 8 | c.b;
    };
    return part(style.foreground) << 34 | part(style.background) << 8 | style.attributes;
}

// Row stamps, shared by every grid so that no two rows anywhere are given the same one. The
// server runs on one thread; the counter is atomic all the same, for any grid used on another.
std::atomic<std::uint64_t> g_lastRowStamp{0};

// The value takes bits 0-23, the cluster flag bit 24, and the width bits 25-26; for example, 'A'
// of width 1 gives 0x41 | 1 << 25.
std::uint32_t TextBits(std::uint32_t value, bool cluster, int width) {
    return (value & 0xFFFFFFu) | (cluster ? CellGrid::Cell::kCluster : 0u) |
           static_cast<std::uint32_t>(width) << 25;
}

}  // namespace

// ASCII is returned unchanged. In the box-drawing block, horizontal pieces become '-', vertical
// ones '|', and every other piece '+'.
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

CellGrid::CellGrid(int cols, int rows, Charset charset) : m_charset(charset) {
    Resize(cols, rows);
}

// Negative sizes become 0. shrink_to_fit gives back memory left over from a larger earlier size.
void CellGrid::Resize(int cols, int rows) {
    m_nCols = std::max(cols, 0);
    m_nRows = std::max(rows, 0);
    m_cells.assign(static_cast<std::size_t>(m_nCols) * static_cast<std::size_t>(m_nRows), Cell{});
    m_cells.shrink_to_fit();
    m_rowStamps.assign(static_cast<std::size_t>(m_nRows), 0);
    m_rowStamps.shrink_to_fit();
    Clear();
}

// The counter starts at 0 and the stamp is fetch_add plus one, so no stamp is 0. The first stamp
// anywhere is 1, and since fetch_add is atomic no two rows get the same value.
std::uint64_t CellGrid::RowStamp(int row) const {
    std::uint64_t& stamp = m_rowStamps[static_cast<std::size_t>(row)];
    if (stamp == 0) stamp = g_lastRowStamp.fetch_add(1, std::memory_order_relaxed) + 1;
    return stamp;
}

// The tables can be emptied here only because every cell was just reset and refers to neither.
void CellGrid::Clear() {
    std::fill(m_cells.begin(), m_cells.end(), Cell{});
    TouchAll();
    m_clusters.clear();
    m_liveClusterBytes = 0;
    m_wideStyles.clear();
    m_wideIndex.clear();
    ForgetStylesInDepth();
}

// Rows outside the grid are ignored. Each cluster is forgotten before its cell is overwritten so
// the live byte count stays right.
void CellGrid::ClearRow(int row) {
    if (row < 0 || row >= m_nRows) return;
    for (std::size_t at = Index(0, row); at < Index(0, row + 1); ++at) {
        if (m_cells[at].IsCluster()) ForgetCluster(m_cells[at]);
        m_cells[at] = Cell{};
    }
    Touch(row);
}

// Cached style codes and per-depth conversions refer to table indexes, so they are dropped
// whenever the table is emptied or rebuilt.
void CellGrid::ForgetStylesInDepth() {
    m_lastStyle = {};  // the default style's code is 0 in every grid
    m_lastStyleCode = 0;
    for (auto& styles : m_wideInDepth) styles.clear();
    for (auto& known : m_wideInDepthKnown) known.clear();
}

// The foreground takes bits 0-8, the background bits 9-17 and the attributes bits 18-25, all below
// kWideStyle at bit 31. Example: foreground Basic(1) on the default background, with no
// attributes, gives 2.
std::uint32_t CellGrid::PackedStyle(const film::Style& style) {
    const std::uint32_t fg = ColorCode(style.foreground), bg = ColorCode(style.background);
    if (fg == kNoPackedColor || bg == kNoPackedColor) return kNotPacked;
    return fg | bg << 9 | static_cast<std::uint32_t>(style.attributes) << 18;
}

// A 24-bit style is looked up by its WideKey; a new one is appended, so its index is the old table
// size. In both cases the code is kWideStyle | index, and it is remembered for the next call.
std::uint32_t CellGrid::NewStyleCode(const film::Style& style) {
    std::uint32_t code = PackedStyle(style);
    if (code == kNotPacked) {
        const std::uint64_t key = WideKey(style);
        const auto found = m_wideIndex.find(key);
        if (found != m_wideIndex.end()) {
            code = Cell::kWideStyle | found->second;
        } else {
            const auto index = static_cast<std::uint32_t>(m_wideStyles.size());
            m_wideStyles.push_back(style);
            m_wideIndex.emplace(key, index);
            code = Cell::kWideStyle | index;
        }
    }
    m_lastStyle = style;
    m_lastStyleCode = code;
    return code;
}

film::Style CellGrid::StyleOf(const Cell& cell) const {
    if (cell.style == 0) return {};
    if (cell.style & Cell::kWideStyle) return m_wideStyles[cell.style & ~Cell::kWideStyle];
    return {ColorOfCode(cell.style & 0x1FF), ColorOfCode(cell.style >> 9 & 0x1FF),
            static_cast<std::uint8_t>(cell.style >> 18)};
}

// For 24-bit styles, each depth's cache grows to the table's size on demand. Each style is then
// converted once per depth until ForgetStylesInDepth.
film::Style CellGrid::StyleInDepth(const Cell& cell, ColorDepth depth) const {
    if (cell.style == 0) return {};
    if (!(cell.style & Cell::kWideStyle)) {
        // A packed style has no 24-bit colour: a terminal of 256 colours or more takes it as is.
        if (depth == ColorDepth::indexed256 || depth == ColorDepth::truecolor) return StyleOf(cell);
        return StyleForDepth(StyleOf(cell), depth);
    }
    const std::size_t index = cell.style & ~Cell::kWideStyle;
    const auto d = static_cast<std::size_t>(depth);
    std::vector<film::Style>& styles = m_wideInDepth[d];
    std::vector<bool>& known = m_wideInDepthKnown[d];
    if (known.size() < m_wideStyles.size()) {
        known.resize(m_wideStyles.size(), false);
        styles.resize(m_wideStyles.size());
    }
    if (!known[index]) {
        styles[index] = StyleForDepth(m_wideStyles[index], depth);
        known[index] = true;
    }
    return styles[index];
}

// Compaction runs first, so the offset returned is never moved before it is stored. The budget is
// capped at 0xFFFFFF because offsets have 24 bits. An entry costs a length byte plus the cluster's
// bytes.
std::uint32_t CellGrid::ClusterOffset(std::string_view cluster) {
    CompactIfNeeded();
    if (m_clusters.size() + 1 + cluster.size() > std::min<std::size_t>(m_clusterBudget, 0xFFFFFF))
        return UINT32_MAX;
    const auto offset = static_cast<std::uint32_t>(m_clusters.size());
    m_clusters.push_back(static_cast<char>(cluster.size()));
    m_clusters.append(cluster);
    return offset;
}

// A cluster is read as its length byte, then that many bytes. A code point is encoded into
// scratch, so the view lasts only until scratch changes.
std::string_view CellGrid::TextOf(const Cell& cell, std::string& scratch) const {
    if (cell.IsCluster()) {
        const std::size_t at = cell.Value();
        return std::string_view(m_clusters).substr(at + 1, static_cast<unsigned char>(m_clusters[at]));
    }
    scratch.clear();
    film::AppendUtf8(scratch, cell.Value());
    return scratch;
}

// The entry's bytes stay in the store until compaction; only the live count drops.
void CellGrid::ForgetCluster(const Cell& cell) {
    m_liveClusterBytes -= 1u + static_cast<unsigned char>(m_clusters[cell.Value()]);
}

// The old cell's cluster is subtracted and the new one's added, so the count stays right even when
// a cell is rewritten with the same cluster.
void CellGrid::Store(std::size_t index, const Cell& cell) {
    Cell& old = m_cells[index];
    if (old.IsCluster()) ForgetCluster(old);
    if (cell.IsCluster()) m_liveClusterBytes += 1u + static_cast<unsigned char>(m_clusters[cell.Value()]);
    old = cell;
}

// Compacting rewrites the cells' offsets and indexes, not what they show; their rows are given
// new stamps all the same, so that a stamp always names the same bits.
void CellGrid::CompactIfNeeded() {
    // Compaction runs when the store holds more than twice the live bytes plus 4096: with 1000
    // live bytes, past 6096. Each cluster cell gets its entry copied into kept and its offset
    // pointed there, keeping its width.
    if (m_clusters.size() > 2 * m_liveClusterBytes + 4096) {
        TouchAll();
        std::string kept;
        kept.reserve(m_liveClusterBytes);
        for (Cell& cell : m_cells) {
            if (!cell.IsCluster()) continue;
            const std::size_t at = cell.Value();
            const std::size_t length = 1u + static_cast<unsigned char>(m_clusters[at]);
            cell.text = TextBits(static_cast<std::uint32_t>(kept.size()), true, cell.Width());
            kept.append(m_clusters, at, length);
        }
        m_clusters = std::move(kept);
    }
    // A table with more styles than cells (plus 64) cannot all be in use. It is rebuilt by coding
    // each wide cell's style again, in cell order. ForgetStylesInDepth comes first so StyleCode's
    // cache cannot hand back an old index.
    if (m_wideStyles.size() > m_cells.size() + 64) {
        std::vector<film::Style> styles;
        styles.swap(m_wideStyles);
        m_wideIndex.clear();
        ForgetStylesInDepth();
        TouchAll();
        for (Cell& cell : m_cells) {
            if (cell.style & Cell::kWideStyle) cell.style = StyleCode(styles[cell.style & ~Cell::kWideStyle]);
        }
    }
}

// This is an estimate: each map node is counted as its entry plus four pointers.
std::size_t CellGrid::TableBytes() const {
    return m_clusters.capacity() + m_wideStyles.capacity() * sizeof(film::Style) +
           m_wideIndex.size() * (sizeof(std::pair<const std::uint64_t, std::uint32_t>) + 4 * sizeof(void*));
}

CellGrid::Cell CellGrid::MakeCell(std::string_view cluster, char32_t first, int width,
                                  const film::Style& style) {
    if (m_charset == Charset::ascii && (first >= 0x80 || cluster.size() > 1)) {
        first = static_cast<char32_t>(AsciiStandIn(first));
        width = 1;
        cluster = {};
    }
    // The cluster is stored first: storing it may compact the tables, which renumbers the
    // 24-bit styles, so the style's code is taken after.
    Cell cell;
    cell.text = TextBits(first, false, width);
    // The first code point's UTF-8 length is computed here. A cluster longer than that holds more
    // code points and needs the store. When the store is full, the cell keeps only the first code
    // point.
    const std::size_t firstBytes = first < 0x80 ? 1 : first < 0x800 ? 2 : first < 0x10000 ? 3 : 4;
    if (cluster.size() > firstBytes) {
        const std::uint32_t offset = ClusterOffset(cluster);
        if (offset != UINT32_MAX) cell.text = TextBits(offset, true, width);
    }
    cell.style = StyleCode(style);
    return cell;
}

int CellGrid::PutResolved(int col, int row, Cell cell, int width) {
    // A wide character in the last column becomes a space of width 1.
    if (width == 2 && col + 1 >= m_nCols) {
        cell.text = TextBits(U' ', false, 1);  // half a wide character does not fit
        width = 1;
    }
    Touch(row);
    // Overwriting half of a wide character leaves its other half a space.
    const std::size_t at = Index(col, row);
    // Overwriting a right half (width 0) blanks its left half, and overwriting a left half blanks
    // its right half.
    if (m_cells[at].Width() == 0 && col > 0) Blank(at - 1);
    if (m_cells[at].Width() == 2 && col + 1 < m_nCols) Blank(at + 1);
    Store(at, cell);
    if (width == 2) {
        // The next cell becomes this one's right half, of width 0 in the same style. If it was
        // itself the left half of a wide character, that character's right half is blanked.
        if (m_cells[at + 1].Width() == 2 && col + 2 < m_nCols) Blank(at + 2);
        Store(at + 1, Cell{TextBits(U' ', false, 0), cell.style});
    }
    return col + width;
}

int CellGrid::Put(int col, int row, char32_t ch, const film::Style& style) {
    // A row outside the grid, or a column past the right edge, returns col unchanged.
    if (row < 0 || row >= m_nRows || col >= m_nCols) return col;
    if (film::IsControl(ch)) ch = U' ';
    int width = film::CharWidth(ch);
    if (m_charset == Charset::ascii && ch >= 0x80) width = 1;
    if (width == 0) return col;  // a lone combining mark: dropped, never stacked on a cell
    // A negative column is skipped by the character's width, so text starting left of the grid is
    // clipped.
    if (col < 0) return col + width;
    return PutResolved(col, row, MakeCell({}, ch, width, style), width);
}

int CellGrid::PutAscii(int col, int row, std::string_view text) {
    if (row < 0 || row >= m_nRows) return col;
    // The plain style is coded once for the whole text. Each byte still goes through PutResolved
    // so wide halves it overwrites are blanked.
    const std::uint32_t plain = StyleCode({});
    for (const char c : text) {
        if (col >= m_nCols) break;
        if (col >= 0)
            PutResolved(col, row, Cell{TextBits(static_cast<unsigned char>(c), false, 1), plain}, 1);
        ++col;
    }
    return col;
}

int CellGrid::PutCell(int col, int row, const film::Cell& cell) {
    if (row < 0 || row >= m_nRows || col >= m_nCols) return col;
    int width = std::clamp(cell.width, 0, 2);
    if (width == 0) return col;  // a mark without a base
    if (col < 0) return col + width;
    const auto first = static_cast<unsigned char>(cell.text.empty() ? ' ' : cell.text[0]);
    // The fast path handles one printable ASCII byte, whatever the cell's width says.
    if (cell.text.size() == 1 && first >= 0x20 && first < 0x7F) {  // most cells: one ASCII character
        return PutResolved(col, row, MakeCell({}, first, 1, cell.style), 1);
    }
    // Whatever made the cell, only valid code points that are not controls reach the terminal,
    // and at most kMaxClusterBytes of them.
    std::string cluster;
    char32_t base = 0;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(cell.text.data());
    auto left = static_cast<utf8proc_ssize_t>(cell.text.size());
    // Code points are taken until invalid UTF-8, a control, or the byte limit. Whatever came
    // before is kept, and base is the first code point.
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) break;
        if (film::IsControl(static_cast<char32_t>(cp)) ||
            cluster.size() + static_cast<std::size_t>(n) > film::kMaxClusterBytes)
            break;
        if (cluster.empty()) base = static_cast<char32_t>(cp);
        cluster.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
        p += n;
        left -= n;
    }
    // With nothing valid, the cell shows a space.
    if (cluster.empty()) return PutResolved(col, row, MakeCell({}, U' ', 1, cell.style), 1);
    if (m_charset == Charset::ascii) width = 1;
    return PutResolved(col, row, MakeCell(cluster, base, width, cell.style), width);
}

int CellGrid::PutCells(int col, int row, std::span<const film::Cell> cells) {
    if (row < 0 || row >= m_nRows) return col;
    // The row is touched once, because the fast path below writes cells directly without Touch.
    Touch(row);
    for (const film::Cell& cell : cells) {
        if (col >= m_nCols) break;
        // Most cells: one printable ASCII character over a cell that holds no cluster and no
        // half of a wide one, so it is simply replaced.
        if (col >= 0 && cell.width == 1 && cell.text.size() == 1) {
            const auto c = static_cast<unsigned char>(cell.text[0]);
            Cell& old = m_cells[Index(col, row)];
            // The old cell must be of width 1 and hold no cluster. That way no wide half is broken
            // and the live count does not change, so Store is not needed.
            if (c >= 0x20 && c < 0x7F && old.Width() == 1 && !old.IsCluster()) {
                old = Cell{TextBits(c, false, 1), StyleCode(cell.style)};
                ++col;
                continue;
            }
        }
        col = PutCell(col, row, cell);
    }
    return col;
}

int CellGrid::PutText(int col, int row, std::u32string_view text, const film::Style& style) {
    for (const char32_t ch : text) {
        if (col >= m_nCols) break;
        col = Put(col, row, ch, style);
    }
    return col;
}

int CellGrid::PutUtf8(int col, int row, std::string_view text, const film::Style& style) {
    // Invalid UTF-8 is decoded with U'?' as the replacement.
    return PutText(col, row, film::DecodeUtf8(text, U'?'), style);
}

bool CellGrid::Same(const Cell& mine, const CellGrid& other, const Cell& theirs,
                    const film::Style& theirStyle) const {
    // Equal text bits without a cluster mean equal text. Clusters are compared by their text,
    // since offsets differ between grids, and their widths must match.
    if (mine.text != theirs.text || mine.IsCluster()) {
        if (!mine.IsCluster() || !theirs.IsCluster() || mine.Width() != theirs.Width()) return false;
        std::string a, b;
        if (TextOf(mine, a) != other.TextOf(theirs, b)) return false;
    }
    // Code 0 is the default style in every grid. Otherwise this grid's style is compared with the
    // style the caller gives for theirs.
    if (mine.style == 0 && theirs.style == 0) return true;
    return StyleOf(mine) == theirStyle;
}

void CellGrid::Assign(int col, int row, const CellGrid& other, const Cell& theirs, const film::Style& style) {
    Cell cell;
    cell.text = theirs.text;
    if (theirs.IsCluster()) {
        std::string scratch;
        const std::uint32_t offset = ClusterOffset(other.TextOf(theirs, scratch));
        // No room: a value no drawn cell has, so the cell is drawn again next time.
        cell.text = offset == UINT32_MAX ? TextBits(0xFFFFFF, false, theirs.Width())
                                         : TextBits(offset, true, theirs.Width());
    }
    // After the cluster, whose storing may compact the tables and renumber the 24-bit styles.
    cell.style = StyleCode(style);
    Store(Index(col, row), cell);
    Touch(row);
}

// The region is clamped to the grid, and the shift to its height, so an n at least as tall as the
// region blanks it all. Example: rows 0-9 with n 3 lose rows 0-2, move rows 3-9 to rows 0-6, and
// blank rows 7-9.
void CellGrid::ScrollRows(int top, int bottom, int n) {
    top = std::max(top, 0);
    bottom = std::min(bottom, m_nRows - 1);
    const int height = bottom - top + 1;
    if (height <= 0 || n == 0) return;
    const int shift = std::min(std::abs(n), height);
    const auto rowCells = static_cast<std::ptrdiff_t>(m_nCols);
    // The rows that leave the region take their clusters with them.
    const int lostFirst = n > 0 ? top : bottom - shift + 1;
    // The lost rows' clusters are forgotten here, so the blank fill below can skip Store.
    for (std::size_t at = Index(0, lostFirst); at < Index(0, lostFirst + shift); ++at) {
        if (m_cells[at].IsCluster()) ForgetCluster(m_cells[at]);
    }
    const auto first = m_cells.begin() + top * rowCells;
    const auto last = m_cells.begin() + (bottom + 1) * rowCells;
    // The rows moved keep their stamps, which still name their bits; the blank rows are new.
    const auto stamps = m_rowStamps.begin();
    if (n > 0) {
        std::move(first + shift * rowCells, last, first);
        std::fill(last - shift * rowCells, last, Cell{});
        std::move(stamps + top + shift, stamps + bottom + 1, stamps + top);
        std::fill(stamps + bottom + 1 - shift, stamps + bottom + 1, 0);
    } else {
        std::move_backward(first, last - shift * rowCells, last);
        std::fill(first, first + shift * rowCells, Cell{});
        std::move_backward(stamps + top, stamps + bottom + 1 - shift, stamps + bottom + 1);
        std::fill(stamps + top, stamps + top + shift, 0);
    }
}

// Right halves are skipped, so each wide character and each cluster appears once.
std::string CellGrid::RowText(int row) const {
    std::string out, scratch;
    for (int col = 0; col < m_nCols; ++col) {
        const Cell& cell = At(col, row);
        if (cell.Width() != 0) out += TextOf(cell, scratch);
    }
    return out;
}

}  // namespace tty
