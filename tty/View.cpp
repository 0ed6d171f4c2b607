#include "View.h"

#include <algorithm>
#include <cstdio>

namespace tty {

namespace {

int Utf8Width(std::string_view text) {
    int width = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;  // our texts: no wide characters
    }
    return width;
}

// The first cols columns of UTF-8 text made of one-column characters.
std::string Utf8Prefix(const std::string& text, int cols) {
    std::size_t i = 0;
    int width = 0;
    while (i < text.size()) {
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        if (width + 1 > cols) break;
        ++width;
        i = next;
    }
    return text.substr(0, i);
}

const char* const kHelp[] = {
    "space    pause / play",
    "Right    one frame on",
    "Left     one frame back",
    "Home/End first / last frame",
    "0-9      that tenth of the film",
    "+ / -    faster / slower",
    "l        loop on / off",
    "[ / ]    previous / next chapter",
    "s        status line off / on",
    "Up/Down  scroll tall art",
    "?        this help",
    "q, Esc   quit",
};

// The progress bar of cells cells behind a space, or nothing when fewer than 10 fit.
std::string Bar(const StatusInfo& s, int cells, bool utf8) {
    if (cells < 10) return {};
    const double done =
        s.framesKnown > 1 ? static_cast<double>(s.frame) / static_cast<double>(s.framesKnown - 1) : 1.0;
    const int filled = static_cast<int>(done * cells + 0.5);
    std::string bar = " ";
    for (int i = 0; i < cells; ++i) bar += i < filled ? (utf8 ? "\u2588" : "#") : (utf8 ? "\u2591" : "-");
    return bar;
}

}  // namespace

std::string View::FormatTime(std::uint64_t us) {
    // Written by hand: it is formatted twice a frame for every viewer of the server.
    const std::uint64_t tenths = us / 100000;
    const std::uint64_t seconds = tenths / 10;
    const auto twoDigits = [](std::string& out, std::uint64_t n) {
        out += static_cast<char>('0' + n / 10);
        out += static_cast<char>('0' + n % 10);
    };
    std::string text;
    if (seconds >= 3600) {
        text = std::to_string(seconds / 3600);
        text += ':';
        twoDigits(text, seconds / 60 % 60);
    } else {
        text = std::to_string(seconds / 60);
    }
    text += ':';
    twoDigits(text, seconds % 60);
    text += '.';
    text += static_cast<char>('0' + tenths % 10);
    return text;
}

void View::SetFrame(film::Picture picture) {
    m_picture = std::move(picture);
    LendFrame(m_picture);
}

void View::LendFrame(const film::Picture& picture, const std::vector<std::uint64_t>& counted) {
    m_shown = &picture;
    const bool ids = picture.rowIds.size() == picture.rows.size() && !counted.empty();
    for (std::size_t row = 0; row < picture.rows.size(); ++row) {
        if (ids && std::find(counted.begin(), counted.end(), picture.rowIds[row]) != counted.end()) continue;
        m_boxCols = std::max(m_boxCols, picture.RowWidth(row));
    }
    m_boxRows = std::max(m_boxRows, static_cast<int>(picture.rows.size()));
}

std::string View::StatusText(const StatusInfo& s, int cols, Charset charset) {
    const bool utf8 = charset == Charset::utf8;
    const std::string sep = utf8 ? " \u00B7 " : " | ";
    // While the film is still being indexed the count is a lower bound, which the frame shown
    // (one still being read, perhaps) already reaches.
    const std::uint64_t atLeast = s.allKnown ? s.framesKnown : std::max(s.framesKnown, s.frame + 1);
    std::string counter = "frame " + std::to_string(s.frame + 1) + " of " +
                          (s.allKnown ? "" : (utf8 ? "\u2265" : ">=")) + std::to_string(atLeast);
    std::string times = FormatTime(s.elapsedUs) + " / " + (s.totalUs ? FormatTime(*s.totalUs) : "?");
    std::string right =
        (s.paused ? (utf8 ? "\u23F8" : "||") : (utf8 ? "\u25B6" : ">")) + std::string(" ") + s.speed;
    if (s.loop) right += sep + "loop";
    // The parts between the head and the bar, in the order they give way to a message: the
    // format first, then the speed, the frame and the time.
    std::string parts[] = {s.format, right, counter, times};
    const auto middleOf = [&](std::size_t dropped) {
        std::string middle;
        for (std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{3}, std::size_t{1}}) {
            if (i < dropped) continue;
            if (!middle.empty()) middle += sep;
            middle += parts[i];
        }
        return middle;
    };
    std::string middle = middleOf(0);
    std::string head = s.message;
    if (head.empty()) {
        head = s.chapter.empty() ? s.title : s.title.empty() ? s.chapter : s.chapter + sep + s.title;
    } else {
        // A message (a problem, what was kept of a film, how far a jump has come) says its number
        // and its reason at the end: the bar and the parts of the middle give way to it, and it is
        // cut only when it fills the line alone.
        const int headWidth = Utf8Width(head);
        std::size_t dropped = 0;
        while (dropped < std::size(parts) && 1 + headWidth + 3 + Utf8Width(middle) > cols)
            middle = middleOf(++dropped);
        std::string line = " " + head;
        if (!middle.empty()) line += sep + middle;
        if (dropped == 0) line += Bar(s, std::clamp(cols - Utf8Width(line) - 3, 0, 30), utf8);
        return Utf8Prefix(line, cols);
    }
    // The bar takes what is left, between 10 and 30 cells.
    const int fixed = Utf8Width(middle) + 2;
    int headWidth = std::min(Utf8Width(head), std::max(0, cols - fixed - 12 - 3));
    int barCells = std::clamp(cols - fixed - headWidth - (headWidth > 0 ? 3 : 0) - 2, 0, 30);
    std::string line = " ";
    if (headWidth > 0) line += Utf8Prefix(head, headWidth) + sep;
    line += middle + Bar(s, barCells, utf8);
    return Utf8Prefix(line, cols);
}

void View::Scroll(int rows) {
    // From where the view stands: past the last page, a scroll starts from the last page.
    const int from = m_scrollTop ? std::min(*m_scrollTop, m_lastMaxTop) : m_lastTop;
    m_scrollTop = std::max(0, from + rows);
}

int View::TopRow(int frameRows) const {
    const int rows = static_cast<int>(m_shown->rows.size());
    m_lastMaxTop = std::max(0, rows - frameRows);
    if (!m_scrolling || rows <= frameRows) return 0;
    if (m_scrollTop) return std::min(*m_scrollTop, rows - frameRows);
    int last = rows - 1;
    // Blank: a space on the default background, or on the black that ANSI art paints it.
    const auto blank = [](const film::Cell& cell) {
        const film::Color& bg = cell.style.background;
        return cell.text == " " && (bg.kind == film::Color::Kind::standard || bg == film::Color::Basic(0));
    };
    while (last > 0 && std::all_of(m_shown->rows[static_cast<std::size_t>(last)].begin(),
                                   m_shown->rows[static_cast<std::size_t>(last)].end(), blank)) {
        --last;
    }
    return std::clamp(last + 1 - frameRows, 0, rows - frameRows);
}

void View::Draw(CellGrid& screen, const StatusInfo& status, bool help, bool showStatus) const {
    screen.Clear();
    const int cols = screen.Cols(), rows = screen.Rows();
    if (cols < kMinCols || rows < kMinRows) {
        const char* notice = "terminal too small";
        screen.PutUtf8(std::max(0, (cols - 18) / 2), rows / 2, cols >= 18 ? notice : "too small");
        return;
    }
    const int frameRows = showStatus ? rows - 1 : rows;
    const int left = std::max(0, (cols - m_boxCols) / 2);
    const int top = std::max(0, (frameRows - m_boxRows) / 2);
    const int first = TopRow(frameRows);
    m_lastTop = first;
    for (int i = 0; first + i < static_cast<int>(m_shown->rows.size()) && top + i < frameRows; ++i) {
        screen.PutCells(left, top + i, m_shown->rows[static_cast<std::size_t>(first + i)]);
    }
    if (showStatus) screen.PutUtf8(0, rows - 1, StatusText(status, cols, screen.GetCharset()));
    if (help) DrawHelp(screen);
}

void View::DrawAgain(CellGrid& screen, DrawnRows& drawn, const StatusInfo& status, bool showStatus) const {
    const film::Picture& picture = *m_shown;
    const int cols = screen.Cols(), rows = screen.Rows();
    const int frameRows = showStatus ? rows - 1 : rows;
    const int left = std::max(0, (cols - m_boxCols) / 2);
    const int top = std::max(0, (frameRows - m_boxRows) / 2);
    // Clusters and 24-bit styles pile up in the canvas's tables until it is cleared.
    constexpr std::size_t kMaxTableBytes = 64 * 1024;
    const bool known = picture.rowIds.size() == picture.rows.size() && cols >= kMinCols && rows >= kMinRows &&
                       drawn.cols == cols && drawn.rows == rows && drawn.left == left && drawn.top == top &&
                       drawn.frameRows == frameRows && drawn.showStatus == showStatus &&
                       screen.TableBytes() <= kMaxTableBytes;
    const int first = TopRow(frameRows);
    m_lastTop = first;
    const int shown = std::max(0, std::min(static_cast<int>(picture.rows.size()) - first, frameRows - top));
    const auto idAt = [&picture, first](int i) {
        return picture.rowIds[static_cast<std::size_t>(first + i)];
    };
    if (!known || static_cast<int>(drawn.ids.size()) != shown) {
        Draw(screen, status, false, showStatus);
        drawn = {cols, rows, left, top, frameRows, showStatus, {}};
        if (picture.rowIds.size() == picture.rows.size() && cols >= kMinCols && rows >= kMinRows) {
            for (int i = 0; i < shown; ++i) drawn.ids.push_back(idAt(i));
        }
        return;
    }
    // A scroll: the rows that moved (at least half of them) are moved on the canvas too.
    const auto ids = std::span(picture.rowIds).subspan(static_cast<std::size_t>(first), drawn.ids.size());
    if (const int n = film::FollowRowIds(drawn.ids, ids)) screen.ScrollRows(top, top + shown - 1, n);
    for (int i = 0; i < shown; ++i) {
        const std::uint64_t id = idAt(i);
        if (id == drawn.ids[static_cast<std::size_t>(i)]) continue;
        screen.ClearRow(top + i);
        screen.PutCells(left, top + i, picture.rows[static_cast<std::size_t>(first + i)]);
        drawn.ids[static_cast<std::size_t>(i)] = id;
    }
    if (showStatus) {
        screen.ClearRow(rows - 1);
        screen.PutUtf8(0, rows - 1, StatusText(status, cols, screen.GetCharset()));
    }
}

void View::DrawHelp(CellGrid& screen) const {
    const int width = 34;
    const int height = static_cast<int>(std::size(kHelp)) + 4;
    const int left = std::max(0, (screen.Cols() - width) / 2);
    const int top = std::max(0, (screen.Rows() - 1 - height) / 2);
    const bool utf8 = screen.GetCharset() == Charset::utf8;
    const char32_t horizontal = utf8 ? U'\u2500' : U'-', vertical = utf8 ? U'\u2502' : U'|';
    for (int r = 0; r < height && top + r < screen.Rows() - 1; ++r) {
        for (int c = 0; c < width; ++c) {
            const bool edgeRow = r == 0 || r == height - 1, edgeCol = c == 0 || c == width - 1;
            char32_t ch = U' ';
            if (edgeRow && edgeCol) {
                ch = utf8 ? (r == 0 ? (c == 0 ? U'\u250C' : U'\u2510') : (c == 0 ? U'\u2514' : U'\u2518'))
                          : U'+';
            } else if (edgeRow) {
                ch = horizontal;
            } else if (edgeCol) {
                ch = vertical;
            }
            screen.Put(left + c, top + r, ch);
        }
    }
    screen.PutUtf8(left + 2, top + 1, "keys");
    for (std::size_t i = 0; i < std::size(kHelp); ++i) {
        screen.PutUtf8(left + 2, top + 3 + static_cast<int>(i), kHelp[i]);
    }
}

}  // namespace tty
