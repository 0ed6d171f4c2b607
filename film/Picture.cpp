/*
 * Turns text into the cells of a frame. It encodes and decodes UTF-8 with utf8proc's help, maps
 * characters that must not reach a terminal to spaces, measures each character's columns and
 * groups code points into grapheme clusters, one cell each. It also detects a scroll by matching
 * row ids, and sums a row's columns or text.
 */
#include "Picture.h"

#include <utf8proc.h>

#include <algorithm>

namespace film {

// The byte count follows the code point's range, with the high bits in the lead byte; e.g. U+00E9
// gives 0xC3 0xA9.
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

std::u32string DecodeUtf8(std::string_view bytes, char32_t replacement) {
    std::u32string out;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
    auto left = static_cast<utf8proc_ssize_t>(bytes.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // A non-positive result means no valid sequence starts at p: one byte is replaced and
        // skipped, so decoding resynchronises on the next byte; e.g. "A\xFFB" gives 'A',
        // replacement, 'B'.
        if (n <= 0) {
            out.push_back(replacement);
            ++p;
            --left;
            continue;
        }
        out.push_back(static_cast<char32_t>(cp));
        p += n;
        left -= n;
    }
    return out;
}

bool IsControl(char32_t ch) {
    // The (ch & 0xFFFE) test catches the last two code points of every plane, e.g. U+FFFE, U+FFFF
    // and U+1FFFE.
    return ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || (ch >= 0xD800 && ch < 0xE000) || ch > 0x10FFFF ||
           ch == 0x2028 || ch == 0x2029 || (ch & 0xFFFE) == 0xFFFE || (ch >= 0xFDD0 && ch <= 0xFDEF);
}

int CharWidth(char32_t ch) {
    // Printable ASCII takes the fast path; the clamp keeps any other utf8proc result within 0 to
    // 2.
    if (ch < 0x7F) return 1;
    const int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(ch));
    return std::clamp(width, 0, 2);
}

void AppendClusters(std::vector<Cell>& row, std::u32string_view text, const Style& style) {
    utf8proc_int32_t state = 0;
    char32_t previous = 0;
    bool open = false;  // the last cell of row is a cluster that may grow
    // A code point adds at most one cell, so this is enough room.
    row.reserve(row.size() + text.size());
    for (const char32_t ch : text) {
        // The space closes the open cluster, so a combining mark after a control starts a cell of
        // its own and does not join the space.
        if (IsControl(ch)) {
            row.push_back(Cell{" ", 1, style});
            open = false;
            continue;
        }
        // Between two printable ASCII characters there is always a break (most of a text film).
        const bool asciiPair = previous >= 0x20 && previous < 0x7F && ch >= 0x20 && ch < 0x7F;
        // The break here is certain, so the grapheme state is cleared and utf8proc is not asked.
        if (asciiPair) state = 0;
        if (open && !asciiPair &&
            !utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                              static_cast<utf8proc_int32_t>(ch), &state)) {
            std::string& cluster = row.back().text;
            std::string more;
            AppendUtf8(more, ch);
            // Past the cap the code point is dropped, but previous still moves on and the cell
            // stays open, so later marks of the same cluster are dropped too. The cell keeps its
            // base's width.
            if (cluster.size() + more.size() <= kMaxClusterBytes) cluster += more;
        } else {
            // A new cluster starts with fresh break state, and its width is that of its first code
            // point.
            if (!open) state = 0;
            Cell cell{std::string(), CharWidth(ch), style};
            AppendUtf8(cell.text, ch);
            row.push_back(std::move(cell));
            open = true;
        }
        previous = ch;
    }
}

int FollowRowIds(std::vector<std::uint64_t>& drawn, std::span<const std::uint64_t> ids) {
    const std::size_t rows = drawn.size();
    // No scroll is looked for when fewer than two rows exist, the sizes differ, or the top rows
    // already agree.
    if (rows < 2 || ids.size() != rows || ids[0] == drawn[0]) return 0;
    // The rows moved by n when the first row of one stands n rows down the other.
    const auto shift = [rows](std::span<const std::uint64_t> from, std::span<const std::uint64_t> to) {
        // n is where from's top row stands in to, from index 1 on. It counts only when at least
        // half of all rows match at that offset. E.g. drawn {1,2,3,4} and ids {3,4,9,9}: 3 is at
        // n=2, and rows 0 and 1 match, so 2*2 >= 4 gives 2.
        const auto at = std::find(to.begin() + 1, to.end(), from[0]);
        if (at == to.end()) return std::size_t{0};
        const auto n = static_cast<std::size_t>(at - to.begin());
        std::size_t same = 0;
        for (std::size_t r = 0; r + n < rows; ++r) same += from[r] == to[r + n];
        return 2 * same >= rows ? n : 0;
    };
    if (const std::size_t up = shift(ids, drawn)) {
        // Continuing that example: the rotation gives {3,4,1,2}, and the two rows left at the
        // bottom are zeroed to {3,4,0,0}.
        std::rotate(drawn.begin(), drawn.begin() + static_cast<std::ptrdiff_t>(up), drawn.end());
        std::fill(drawn.end() - static_cast<std::ptrdiff_t>(up), drawn.end(), 0);
        return static_cast<int>(up);
    }
    if (const std::size_t down = shift(drawn, ids)) {
        // Rotating through reverse iterators shifts the ids toward the bottom; the rows left at
        // the top get id 0.
        std::rotate(drawn.rbegin(), drawn.rbegin() + static_cast<std::ptrdiff_t>(down), drawn.rend());
        std::fill(drawn.begin(), drawn.begin() + static_cast<std::ptrdiff_t>(down), 0);
        return -static_cast<int>(down);
    }
    return 0;
}

int Picture::RowWidth(std::size_t row) const {
    int width = 0;
    // row must be below rows.size(). Wide cells add 2 columns and cells of width 0 add none.
    for (const Cell& cell : rows[row]) width += cell.width;
    return width;
}

std::string Picture::RowText(std::size_t row) const {
    std::string out;
    for (const Cell& cell : rows[row]) out += cell.text;
    return out;
}

}  // namespace film
