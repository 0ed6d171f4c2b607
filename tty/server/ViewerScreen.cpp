#include "ViewerScreen.h"

#include <algorithm>
#include <cstdint>

namespace zentrope::server {

namespace {
// 0x80..0x9F of Windows-1252; 0 for the five bytes it leaves undefined (shown blank).
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Decodes a whole line as UTF-8; false if it is not valid UTF-8 (overlong forms, surrogates and
// code points past U+10FFFF included).
bool decodeUtf8(std::string_view line, std::vector<char32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < line.size();) {
        const auto b0 = static_cast<std::uint8_t>(line[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int extra;
        char32_t c;
        char32_t minimum;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1, c = b0 & 0x1Fu, minimum = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2, c = b0 & 0x0Fu, minimum = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3, c = b0 & 0x07u, minimum = 0x10000;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(extra) >= line.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<std::uint8_t>(line[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) return false;
            c = (c << 6) | (b & 0x3Fu);
        }
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}
}  // namespace

std::string_view ViewerScreen::enterSequence() {
    return "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
}
std::string_view ViewerScreen::leaveSequence() {
    return "\x1b[0m\x1b[?25h\x1b[?1049l";
}

void ViewerScreen::resize(WindowSize size) {
    if (size == m_size) return;
    m_size = size;
    invalidate();
}

std::vector<std::string> ViewerScreen::cellsOf(std::string_view line) {
    std::vector<char32_t> chars;
    if (!decodeUtf8(line, chars)) {
        chars.clear();
        for (char byte : line) {
            const auto b = static_cast<std::uint8_t>(byte);
            chars.push_back(b >= 0x80 && b < 0xA0 ? char32_t{kCp1252High[b - 0x80]} : char32_t{b});
        }
    }
    std::vector<std::string> cells;
    cells.reserve(chars.size());
    for (char32_t c : chars) {
        std::string cell;
        if (c == '\t') {
            // A tab moves to the next multiple of 8, as the window's tab stops do.
            const std::size_t to = (cells.size() / 8 + 1) * 8;
            while (cells.size() < to) cells.emplace_back(" ");
            continue;
        }
        appendUtf8(cell, (c == 0 || isControl(c)) ? U' ' : c);
        cells.push_back(std::move(cell));
    }
    return cells;
}

void ViewerScreen::draw(const std::vector<std::string>& frame, const StatusInfo& status, std::string& out) {
    const auto columns = static_cast<std::size_t>(m_size.columns);
    const auto rows = static_cast<std::size_t>(m_size.rows);
    std::vector<std::string> next(rows);

    // The frame area is every row but the status line; the frame is centred in it and cut.
    const std::size_t area = rows > 1 ? rows - 1 : 0;
    std::size_t width = 0;
    std::vector<std::vector<std::string>> cells;
    cells.reserve(frame.size());
    for (const std::string& line : frame) {
        cells.push_back(cellsOf(line));
        width = std::max(width, cells.back().size());
    }
    const std::size_t left = width < columns ? (columns - width) / 2 : 0;
    const std::size_t top = frame.size() < area ? (area - frame.size()) / 2 : 0;
    for (std::size_t i = 0; i < cells.size() && top + i < area; ++i) {
        std::string& row = next[top + i];
        if (!cells[i].empty()) row.assign(left, ' ');
        for (std::size_t c = 0; c < cells[i].size() && left + c < columns; ++c) row += cells[i][c];
    }

    if (rows > 0) {
        std::string line = " ";
        for (const std::string& cell : cellsOf(status.title)) line += cell;
        line += "  " + std::to_string(status.frames == 0 ? 0 : status.frame + 1) + "/" +
                (status.complete ? "" : ">=") + std::to_string(status.frames);
        line += "  x" + std::string(status.speed);
        if (status.loop) line += "  loop";
        if (status.paused) line += "  paused";
        // The title's characters are cells already; the line is cut by columns.
        const std::vector<std::string> statusCells = cellsOf(line);
        std::string cut;
        for (std::size_t c = 0; c < statusCells.size() && c < columns; ++c) cut += statusCells[c];
        next[rows - 1] = std::move(cut);
    }

    const bool full = m_rows.size() != rows;
    if (full) out += "\x1b[H\x1b[2J";
    for (std::size_t r = 0; r < rows; ++r) {
        if (!full && m_rows[r] == next[r]) continue;
        if (full && next[r].empty()) continue;
        out += "\x1b[" + std::to_string(r + 1) + ";1H";
        out += next[r];
        if (!full) out += "\x1b[K";
    }
    m_rows = std::move(next);
}

}  // namespace zentrope::server
