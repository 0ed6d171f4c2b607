// The screen fuzzer. Each input is a program of drawing operations: pens of 16, 256 and 24-bit
// colours (a run of new 24-bit colours too, which grows the grids' style tables until they
// compact), cells with combining marks, wide characters and emoji written one by one and in
// runs, scrolls of a region, cleared rows, resizes, changes of depth, and flushes. They are
// applied to a drawing (a CellGrid) and to a plain model of the picture that keeps no tables.
//
// A terminal state of each depth, and one whose cluster budget is tiny, are kept across the
// whole input, as a terminal's and each viewer's are. At each flush:
//
//  - the drawing shows the model, cell by cell: text, width and style;
//  - what each state wrote, fed to a plain model of a terminal (the cursor, the pen, the scroll
//    region and the cells of our small repertoire of sequences), makes it show the model as
//    that depth takes it; the model terminal refuses any other sequence, text past the right
//    edge, and keeps as unknown a cell the terminal would change on its own (the other half of
//    a wide character written over), so a state that leans on one shows a difference;
//  - flushing again at once writes nothing (the budget state aside, which draws again what it
//    could not keep);
//  - a new state drawing a new grid made from the model, from nothing, makes a new model
//    terminal show the model too.
//
// So an entry of a table that goes stale (a cell that keeps an index the table no longer has
// after it compacts) shows as a difference, not only as an AddressSanitizer report.
#include "CellGrid.h"
#include "Colors.h"
#include "Screen.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "screen fuzzer: %s\n", what);
    std::abort();
}

using film::Style;

// What a cell shows, in the picture's model and in the terminal's: its text, its width (0: the
// right half of a wide character, whose text does not count) and its style.
struct Shown {
    std::string text = " ";
    int width = 1;
    Style style;
    bool operator==(const Shown&) const = default;
};
// A cell the terminal may have changed on its own: it matches nothing.
const Shown kUnknown{"\x01", 1, {}};

// The clusters drawn: plain ASCII, precomposed and combining accents, wide characters (with a
// mark too), emoji alone, with a skin tone, with a variation selector and joined by ZWJ, box
// drawing, and a base with many marks (31 bytes, within a cell's 32). Each starts with a base
// and none joins what stands before or after it, so a terminal's text cuts into the same cells.
constexpr std::string_view kClusters[] = {
    "a",
    "Z",
    "#",
    " ",
    "\xC3\xA9",                                                  // é
    "a\xCC\x81",                                                 // a, acute
    "e\xCC\x81\xCC\xA3",                                         // e, acute, dot below
    "\xE4\xB8\x96",                                              // 世
    "\xE7\x95\x8C",                                              // 界
    "\xE4\xB8\x96\xCC\x81",                                      // 世, acute
    "\xF0\x9F\x98\x80",                                          // 😀
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",                          // 👍 with a skin tone
    "\xE2\x9D\xA4\xEF\xB8\x8F",                                  // ❤ with the emoji selector
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",  // a family
    "\xE2\x94\x80",                                              // ─
    "o\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81"
    "\xCC\x81\xCC\x81\xCC\x81\xCC\x81",
};
constexpr std::size_t kClusterCount = std::size(kClusters);

// The code points drawn one at a time (Put): a control and a lone mark among them.
constexpr char32_t kCodePoints[] = {U'Q', U'\u00E9', U'\u4E16', U'\U0001F600', U'\u0301', U'\a', U'\u2500'};

// Each cluster as one picture cell, cut and measured as the film readers do.
const std::array<film::Cell, kClusterCount>& ClusterCells() {
    static const std::array<film::Cell, kClusterCount> cells = [] {
        std::array<film::Cell, kClusterCount> made;
        for (std::size_t i = 0; i < kClusterCount; ++i) {
            std::vector<film::Cell> row;
            film::AppendClusters(row, film::DecodeUtf8(kClusters[i], U'?'));
            if (row.size() != 1 || row[0].text != kClusters[i] || row[0].width < 1)
                Fail("a cluster of the table is not one cell");
            made[i] = row[0];
        }
        return made;
    }();
    return cells;
}

// The picture as the drawing should hold it, kept without tables: the rules of CellGrid's
// writes (a wide character that does not fit is a space, the other half of one written over is
// a space, a scroll leaves spaces), written out plainly.
class PictureModel {
public:
    void Resize(int cols, int rows) {
        m_cols = cols;
        m_rows = rows;
        m_cells.assign(static_cast<std::size_t>(cols * rows), Shown{});
    }
    int Cols() const { return m_cols; }
    int Rows() const { return m_rows; }
    const Shown& At(int col, int row) const { return m_cells[Index(col, row)]; }

    void Clear() { std::fill(m_cells.begin(), m_cells.end(), Shown{}); }
    void ClearRow(int row) {
        if (row < 0 || row >= m_rows) return;
        std::fill_n(m_cells.begin() + static_cast<std::ptrdiff_t>(Index(0, row)), m_cols, Shown{});
    }
    // A cell of width 1 or 2 at (col,row), which the caller has checked are on the grid.
    void Write(int col, int row, Shown cell) {
        if (cell.width == 2 && col + 1 >= m_cols) {
            cell.text = " ";
            cell.width = 1;
        }
        if (At(col, row).width == 0 && col > 0) Set(col - 1, row, Shown{});
        if (At(col, row).width == 2 && col + 1 < m_cols) Set(col + 1, row, Shown{});
        const int width = cell.width;
        const Style style = cell.style;
        Set(col, row, std::move(cell));
        if (width == 2) {
            if (At(col + 1, row).width == 2 && col + 2 < m_cols) Set(col + 2, row, Shown{});
            Set(col + 1, row, Shown{" ", 0, style});
        }
    }
    void ScrollRows(int top, int bottom, int n) {
        top = std::max(top, 0);
        bottom = std::min(bottom, m_rows - 1);
        const int height = bottom - top + 1;
        if (height <= 0 || n == 0) return;
        const int shift = std::min(std::abs(n), height);
        std::vector<Shown> moved(m_cells);
        for (int row = top; row <= bottom; ++row) {
            const int from = n > 0 ? row + shift : row - shift;
            for (int col = 0; col < m_cols; ++col)
                Set(col, row, from >= top && from <= bottom ? moved[Index(col, from)] : Shown{});
        }
    }

private:
    std::size_t Index(int col, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) + static_cast<std::size_t>(col);
    }
    void Set(int col, int row, Shown cell) { m_cells[Index(col, row)] = std::move(cell); }

    int m_cols = 0, m_rows = 0;
    std::vector<Shown> m_cells;
};

// A terminal that takes only what our renderer writes: CUP, CUF, erase display, SGR, a scroll
// region moved by LF at its bottom and RI at its top, and text, cut into clusters as the film
// readers cut it. Anything else fails the input.
class TerminalModel {
public:
    TerminalModel(int cols, int rows) { Resize(cols, rows); }
    // A new size: what it shows is unknown until erased.
    void Resize(int cols, int rows) {
        m_cols = cols;
        m_rows = rows;
        m_cells.assign(static_cast<std::size_t>(cols * rows), kUnknown);
        m_col = m_row = 0;
        m_top = 0;
        m_bottom = rows - 1;
        m_pen = {};
        m_pastEdge = false;
    }
    const Shown& At(int col, int row) const { return m_cells[Index(col, row)]; }

    void Feed(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b) {
                i = Escape(bytes, i + 1);
            } else if (c == '\n') {
                if (m_row == m_bottom) {
                    Scroll(1);
                } else if (m_row + 1 < m_rows) {
                    ++m_row;
                }
                ++i;
            } else if (c < 0x20 || c == 0x7f) {
                Fail("a control byte reached the terminal");
            } else {
                const std::size_t end = std::min(bytes.find('\x1b', i), bytes.find('\n', i));
                Text(bytes.substr(i, end - i));
                i = end;
            }
        }
    }

private:
    std::size_t Index(int col, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) + static_cast<std::size_t>(col);
    }
    Shown Blank() const { return {" ", 1, {{}, m_pen.background, 0}}; }

    // From just after an ESC; returns where the sequence ends.
    std::size_t Escape(std::string_view bytes, std::size_t i) {
        if (i < bytes.size() && bytes[i] == 'M') {
            if (m_row == m_top) {
                Scroll(-1);
            } else if (m_row > 0) {
                --m_row;
            }
            return i + 1;
        }
        if (i >= bytes.size() || bytes[i] != '[') Fail("an ESC that is not ours");
        std::vector<int> params{0};
        bool any = false;
        for (++i; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c >= '0' && c <= '9') {
                params.back() = std::min(params.back() * 10 + (c - '0'), 100000);
                any = true;
            } else if (c == ';') {
                params.push_back(0);
            } else {
                break;
            }
        }
        if (i >= bytes.size()) Fail("a sequence cut short");
        const auto param = [&](std::size_t k, int otherwise) {
            return k < params.size() && params[k] > 0 ? params[k] : otherwise;
        };
        switch (bytes[i]) {
            case 'H':
                m_row = std::clamp(param(0, 1), 1, m_rows) - 1;
                m_col = std::clamp(param(1, 1), 1, m_cols) - 1;
                m_pastEdge = false;
                break;
            case 'C':
                m_col = std::min(m_col + param(0, 1), m_cols - 1);
                m_pastEdge = false;
                break;
            case 'J':
                if (params.size() != 1 || params[0] != 2) Fail("an erase that is not ours");
                std::fill(m_cells.begin(), m_cells.end(), Blank());
                break;
            case 'm':
                Sgr(params);
                break;
            case 'r':
                if (!any) {
                    m_top = 0;
                    m_bottom = m_rows - 1;
                } else {
                    const int top = param(0, 1) - 1, bottom = std::min(param(1, m_rows), m_rows) - 1;
                    if (top >= bottom) Fail("a scroll region of less than two rows");
                    m_top = top;
                    m_bottom = bottom;
                }
                m_row = m_col = 0;
                m_pastEdge = false;
                break;
            default:
                Fail("a sequence that is not ours");
        }
        return i + 1;
    }

    void Sgr(const std::vector<int>& p) {
        for (std::size_t k = 0; k < p.size(); ++k) {
            const int n = p[k];
            const auto color = [&]() -> film::Color {
                if (k + 2 < p.size() && p[k + 1] == 5) {
                    k += 2;
                    return film::Color::Indexed(p[k]);
                }
                if (k + 4 < p.size() && p[k + 1] == 2) {
                    k += 4;
                    return film::Color::Rgb(static_cast<std::uint8_t>(p[k - 2]), static_cast<std::uint8_t>(p[k - 1]),
                                            static_cast<std::uint8_t>(p[k]));
                }
                Fail("an extended colour cut short");
            };
            static constexpr int kAttributeOf[10] = {0,  film::kBold,    film::kFaint,     film::kItalic,
                                                     film::kUnderline, film::kBlink,   0, film::kReverse,
                                                     film::kInvisible, film::kStrikethrough};
            if (n == 0) {
                m_pen = {};
            } else if (n < 10 && kAttributeOf[n] != 0) {
                m_pen.attributes = static_cast<std::uint8_t>(m_pen.attributes | kAttributeOf[n]);
            } else if (n >= 30 && n <= 37) {
                m_pen.foreground = film::Color::Basic(n - 30);
            } else if (n >= 90 && n <= 97) {
                m_pen.foreground = film::Color::Basic(n - 90 + 8);
            } else if (n >= 40 && n <= 47) {
                m_pen.background = film::Color::Basic(n - 40);
            } else if (n >= 100 && n <= 107) {
                m_pen.background = film::Color::Basic(n - 100 + 8);
            } else if (n == 38) {
                m_pen.foreground = color();
            } else if (n == 48) {
                m_pen.background = color();
            } else {
                Fail("an SGR parameter that is not ours");
            }
        }
    }

    // Scrolls the region up by one (down for -1): the new row is blank in the pen's background.
    void Scroll(int n) {
        const auto rowAt = [&](int row) { return m_cells.begin() + static_cast<std::ptrdiff_t>(Index(0, row)); };
        if (n > 0) {
            std::move(rowAt(m_top + 1), rowAt(m_bottom + 1), rowAt(m_top));
            std::fill(rowAt(m_bottom), rowAt(m_bottom + 1), Blank());
        } else {
            std::move_backward(rowAt(m_top), rowAt(m_bottom), rowAt(m_bottom + 1));
            std::fill(rowAt(m_top), rowAt(m_top + 1), Blank());
        }
    }

    void Text(std::string_view bytes) {
        const std::u32string text = film::DecodeUtf8(bytes, U'\uFFFD');
        for (const char32_t ch : text) {
            if (film::IsControl(ch)) Fail("a control reached the terminal");
        }
        std::vector<film::Cell> cells;
        film::AppendClusters(cells, text);
        for (const film::Cell& cell : cells) {
            if (cell.width == 0) Fail("a lone mark written");
            if (m_pastEdge || m_col + cell.width > m_cols) Fail("text written past the right edge");
            Shown& at = m_cells[Index(m_col, m_row)];
            // Writing over half of a wide character: the terminal changes the other half.
            if (at.width == 0 && m_col > 0) m_cells[Index(m_col - 1, m_row)] = kUnknown;
            if (at.width == 2 && m_col + 1 < m_cols) m_cells[Index(m_col + 1, m_row)] = kUnknown;
            at = Shown{cell.text, cell.width, m_pen};
            if (cell.width == 2) {
                Shown& right = m_cells[Index(m_col + 1, m_row)];
                if (right.width == 2 && m_col + 2 < m_cols) m_cells[Index(m_col + 2, m_row)] = kUnknown;
                right = Shown{" ", 0, m_pen};
            }
            m_col += cell.width;
            if (m_col >= m_cols) {
                m_col = m_cols - 1;
                m_pastEdge = true;
            }
        }
    }

    int m_cols = 0, m_rows = 0;
    std::vector<Shown> m_cells;
    int m_col = 0, m_row = 0, m_top = 0, m_bottom = 0;
    Style m_pen;
    bool m_pastEdge = false;  // the last column written: the next character would wrap
};

std::string StyleText(const Style& style) {
    const auto color = [](const film::Color& c) {
        return std::to_string(static_cast<int>(c.kind)) + ":" + std::to_string(c.r) + "," + std::to_string(c.g) +
               "," + std::to_string(c.b);
    };
    return color(style.foreground) + " on " + color(style.background) + " +" + std::to_string(style.attributes);
}

void Report(const char* what, int col, int row, const Shown& want, const Shown& got) {
    std::fprintf(stderr,
                 "screen fuzzer: %s at column %d, row %d: want \"%s\" width %d (%s), got \"%s\" width %d (%s)\n",
                 what, col, row, want.text.c_str(), want.width, StyleText(want.style).c_str(), got.text.c_str(),
                 got.width, StyleText(got.style).c_str());
}

// The drawing holds the model, in rows first to last (all of them when not given).
void CheckDrawing(const tty::CellGrid& drawing, const PictureModel& model, int first = 0, int last = -1) {
    std::string scratch;
    if (last < 0) last = model.Rows() - 1;
    for (int row = std::max(first, 0); row <= last && row < model.Rows(); ++row) {
        for (int col = 0; col < model.Cols(); ++col) {
            const Shown& want = model.At(col, row);
            const tty::CellGrid::Cell& cell = drawing.At(col, row);
            const Shown got{std::string(drawing.TextOf(cell, scratch)), cell.Width(), drawing.StyleOf(cell)};
            if (got.width != want.width || got.style != want.style || (want.width != 0 && got.text != want.text)) {
                Report("the drawing differs from the model", col, row, want, got);
                Fail("the drawing lost a cell");
            }
        }
    }
}

// A style as a terminal shows it: the first 16 of the 256 colours are its 16.
Style Palette(Style style) {
    for (film::Color* c : {&style.foreground, &style.background}) {
        if (c->kind == film::Color::Kind::indexed && c->r < 16) *c = film::Color::Basic(c->r);
    }
    return style;
}

// The terminal shows the model as a terminal of that depth takes it.
void CheckShown(const TerminalModel& terminal, const PictureModel& model, tty::ColorDepth depth, const char* who) {
    for (int row = 0; row < model.Rows(); ++row) {
        for (int col = 0; col < model.Cols(); ++col) {
            Shown want = model.At(col, row);
            const Shown& got = terminal.At(col, row);
            if (want.width == 0) {
                if (got.width != 0) {
                    Report(who, col, row, want, got);
                    Fail("a terminal does not show the drawing");
                }
                continue;
            }
            want.style = tty::StyleForDepth(want.style, depth);
            if (got.text != want.text || got.width != want.width || Palette(got.style) != Palette(want.style)) {
                std::fprintf(stderr, "screen fuzzer: depth %d\n", static_cast<int>(depth));
                Report(who, col, row, want, got);
                Fail("a terminal does not show the drawing");
            }
        }
    }
}

// A terminal state kept across the input, and the terminal it writes to.
struct Viewer {
    tty::TerminalState state;
    TerminalModel terminal;
    bool budgeted;
};

// The input, a byte at a time; zeros once it is used up.
class Program {
public:
    Program(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_at >= m_size; }
    unsigned Next() { return m_at < m_size ? m_data[m_at++] : 0u; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

film::Color ColorOf(unsigned kind, Program& in) {
    switch (kind & 3u) {
        case 1:
            return film::Color::Basic(static_cast<int>(in.Next()));
        case 2:
            return film::Color::Indexed(static_cast<int>(in.Next()));
        case 3: {
            const auto r = static_cast<std::uint8_t>(in.Next()), g = static_cast<std::uint8_t>(in.Next());
            return film::Color::Rgb(r, g, static_cast<std::uint8_t>(in.Next()));
        }
        default:
            return {};
    }
}

class Run {
public:
    Run(int cols, int rows, int fixedRows) : m_drawing(cols, rows), m_fixedRows(fixedRows) {
        m_model.Resize(cols, rows);
        const tty::ColorDepth depths[] = {tty::ColorDepth::none, tty::ColorDepth::basic16,
                                          tty::ColorDepth::indexed256, tty::ColorDepth::truecolor};
        for (const tty::ColorDepth depth : depths) AddViewer(depth, 0xFFFFFF);
        AddViewer(tty::ColorDepth::truecolor, 48);  // a few clusters only
    }

    void Step(Program& in) {
        switch (in.Next() % 14) {
            case 0: {  // a pen of any colours and attributes
                const unsigned kinds = in.Next();
                m_pen.attributes = static_cast<std::uint8_t>(in.Next());
                m_pen.foreground = ColorOf(kinds, in);
                m_pen.background = ColorOf(kinds >> 2, in);
                break;
            }
            case 1:  // a 24-bit background not used before
                m_pen.background = NewRgb();
                break;
            case 2: {  // one cell
                const int col = Col(in), row = Row(in);
                PutCell(col, row, ClusterOf(in.Next()), m_pen);
                CheckDrawing(m_drawing, m_model, row, row);
                break;
            }
            case 3: {  // a run of cells on from row to row, each in a new 24-bit colour when the
                       // count's top bit says (the tables grow fast)
                const int col = Col(in), row = Row(in);
                const unsigned count = in.Next();
                const bool each = (count & 0x80u) != 0;
                std::vector<film::Cell> cells;
                for (unsigned k = 0; k < 1 + count % 128; ++k) {
                    film::Cell cell = ClusterOf(in.Next());
                    cell.style = m_pen;
                    if (each) cell.style.foreground = NewRgb();
                    cells.push_back(std::move(cell));
                }
                PutRun(col, row, cells);
                break;
            }
            case 4: {  // a code point
                const int col = Col(in), row = Row(in);
                char32_t ch = kCodePoints[in.Next() % std::size(kCodePoints)];
                m_drawing.Put(col, row, ch, m_pen);
                if (film::IsControl(ch)) ch = U' ';
                const int width = film::CharWidth(ch);
                if (row < 0 || row >= m_model.Rows() || col < 0 || col >= m_model.Cols() || width == 0) break;
                std::string text;
                film::AppendUtf8(text, ch);
                m_model.Write(col, row, {text, width, m_pen});
                CheckDrawing(m_drawing, m_model, row, row);
                break;
            }
            case 5: {  // ASCII in the default style
                int col = Col(in);
                const int row = Row(in);
                std::string text(1 + in.Next() % 32, 'x');
                for (char& c : text) c = static_cast<char>(0x20 + in.Next() % 95);
                m_drawing.PutAscii(col, row, text);
                if (row < 0 || row >= m_model.Rows()) break;
                for (const char c : text) {
                    if (col >= m_model.Cols()) break;
                    if (col >= 0) m_model.Write(col, row, {std::string(1, c), 1, {}});
                    ++col;
                }
                CheckDrawing(m_drawing, m_model, row, row);
                break;
            }
            case 6: {  // a scroll of a region, up or down
                const int top = Row(in), bottom = Row(in);
                const int n = static_cast<int>(in.Next() % 9) - 4;
                m_drawing.ScrollRows(top, bottom, n);
                m_model.ScrollRows(top, bottom, n);
                break;
            }
            case 7: {
                const int row = Row(in);
                m_drawing.ClearRow(row);
                m_model.ClearRow(row);
                break;
            }
            case 8:
                m_drawing.Clear();
                m_model.Clear();
                break;
            case 9:
            case 10:
                Flush();
                break;
            // Seldom, what makes a viewer draw everything again and forget its tables: kept,
            // they grow until they compact.
            case 11: {  // another depth for one viewer
                Viewer& v = *m_viewers[in.Next() % m_viewers.size()];
                const unsigned depth = in.Next();
                if (depth % 8 == 0) v.state.SetDepth(static_cast<tty::ColorDepth>(depth / 8 % 4));
                break;
            }
            case 12: {
                Viewer& v = *m_viewers[in.Next() % m_viewers.size()];
                if (in.Next() % 8 == 0) v.state.Invalidate();
                break;
            }
            case 13: {  // a new size
                if (in.Next() % 8 != 0) break;
                const int cols = 2 + static_cast<int>(in.Next() % 39), rows = 1 + static_cast<int>(in.Next() % 12);
                m_drawing.Resize(cols, rows);
                m_model.Resize(cols, rows);
                for (auto& v : m_viewers) {
                    v->state.Resize(cols, rows);
                    v->terminal.Resize(cols, rows);
                }
                break;
            }
        }
    }

    void Flush() {
        CheckDrawing(m_drawing, m_model);
        std::string out;
        for (auto& v : m_viewers) {
            out.clear();
            v->state.AppendChanges(m_drawing, out);
            v->terminal.Feed(out);
            CheckShown(v->terminal, m_model, v->state.Depth(), "a kept state");
            out.clear();
            v->state.AppendChanges(m_drawing, out);
            if (!v->budgeted && !out.empty()) Fail("a flush right after another wrote again");
            v->terminal.Feed(out);
            CheckShown(v->terminal, m_model, v->state.Depth(), "a kept state, flushed again");
        }
        // From nothing: a new grid made from the model, a new state, a new terminal, in a depth
        // that changes from flush to flush.
        const int cols = m_model.Cols(), rows = m_model.Rows();
        tty::CellGrid fresh(cols, rows);
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < cols; ++col) {
                const Shown& cell = m_model.At(col, row);
                if (cell.width != 0) fresh.PutCell(col, row, film::Cell{cell.text, cell.width, cell.style});
            }
        }
        CheckDrawing(fresh, m_model);
        const auto depth = static_cast<tty::ColorDepth>(m_flushes++ % 4);
        tty::TerminalState state(cols, rows, depth);
        state.KeepBottomRows(m_fixedRows);
        TerminalModel terminal(cols, rows);
        out.clear();
        state.AppendChanges(fresh, out);
        terminal.Feed(out);
        CheckShown(terminal, m_model, depth, "a new state");
    }

private:
    void AddViewer(tty::ColorDepth depth, std::size_t budget) {
        auto v = std::make_unique<Viewer>(Viewer{tty::TerminalState(m_model.Cols(), m_model.Rows(), depth, budget),
                                                 TerminalModel(m_model.Cols(), m_model.Rows()), budget < 0xFFFFFF});
        v->state.KeepBottomRows(m_fixedRows);
        m_viewers.push_back(std::move(v));
    }
    int Col(Program& in) const { return static_cast<int>(in.Next() % static_cast<unsigned>(m_model.Cols() + 3)) - 2; }
    int Row(Program& in) const { return static_cast<int>(in.Next() % static_cast<unsigned>(m_model.Rows() + 1)); }
    static film::Cell ClusterOf(unsigned byte) { return ClusterCells()[byte % kClusterCount]; }
    film::Color NewRgb() {
        ++m_colors;
        return film::Color::Rgb(static_cast<std::uint8_t>(m_colors), static_cast<std::uint8_t>(m_colors >> 8), 77);
    }
    // The cells that start on each row in turn, through PutCells, from col on the first row
    // and from the first column on the next ones.
    void PutRun(int col, int row, std::span<const film::Cell> cells) {
        std::size_t k = 0;
        for (; k < cells.size() && row < m_model.Rows(); ++row, col = 0) {
            std::size_t end = k;
            for (int at = col; end < cells.size() && at < m_model.Cols(); ++end) at += cells[end].width;
            m_drawing.PutCells(col, row, cells.subspan(k, end - k));
            for (; k < end; ++k) {
                if (col >= 0) m_model.Write(col, row, {cells[k].text, cells[k].width, cells[k].style});
                col += cells[k].width;
            }
            CheckDrawing(m_drawing, m_model, row, row);
        }
    }
    void PutCell(int col, int row, film::Cell cell, const Style& style) {
        cell.style = style;
        m_drawing.PutCell(col, row, cell);
        if (row < 0 || row >= m_model.Rows() || col < 0 || col >= m_model.Cols()) return;
        m_model.Write(col, row, {cell.text, cell.width, cell.style});
    }

    tty::CellGrid m_drawing;
    PictureModel m_model;
    std::vector<std::unique_ptr<Viewer>> m_viewers;
    Style m_pen;
    int m_fixedRows;
    unsigned m_colors = 0;
    unsigned m_flushes = 0;
};

}  // namespace

// The first three bytes: the columns (2 to 40), the rows (1 to 12) and the rows kept at the
// bottom; then the operations, each a byte and its arguments, to the end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > 8192) return -1;
    Program in(data, size);
    const int cols = 2 + static_cast<int>(in.Next() % 39);
    const int rows = 1 + static_cast<int>(in.Next() % 12);
    const int fixedRows = static_cast<int>(in.Next() % 3);
    Run run(cols, rows, fixedRows);
    while (!in.Done()) run.Step(in);
    run.Flush();
    return 0;
}
