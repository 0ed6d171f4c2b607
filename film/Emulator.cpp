#include "Emulator.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

namespace film {

namespace {

// Room for the largest screen's two buffers while a resize holds old and new at once, many
// times over; only what is used is committed.
constexpr std::size_t kArenaCapacity = 256u * 1024 * 1024;

enum Phase : unsigned char { kGround, kEscape, kParameters, kDropping };

}  // namespace

// What the emulator keeps besides libvterm's own state, in the arena so that it is saved with it.
struct EmulatorState {
    Emulator* owner = nullptr;  // the same for every state of one emulator
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    Emulator::CutState cut;
    bool cursorVisible = true;
    VTermPos savedPosition{0, 0};  // see SavePosition
    bool outside = false;          // libvterm was once given memory from outside the arena
};

// The allocator libvterm is given: the arena, or the C heap when the arena is full (then the
// state can no longer be saved whole, and the emulator says so). Its address is fixed for the
// emulator's life, as libvterm keeps it.
struct EmulatorAllocation {
    EmulatorArena* arena;
    EmulatorState** state;
    std::unordered_set<void*> outside;
};

namespace {

void* ArenaMalloc(std::size_t size, void* data) {
    auto* a = static_cast<EmulatorAllocation*>(data);
    void* p = a->arena->Allocate(size);
    if (p) return p;
    p = std::calloc(1, size);
    if (p) {
        a->outside.insert(p);
        if (*a->state) (*a->state)->outside = true;
    }
    return p;
}

void ArenaFree(void* p, void* data) {
    auto* a = static_cast<EmulatorAllocation*>(data);
    if (a->arena->Owns(p)) {
        a->arena->Free(p);
    } else if (p && a->outside.erase(p)) {
        std::free(p);
    }
}

int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<EmulatorState*>(user)->cursorVisible = value->boolean;
    return 1;
}

// Terminal answers (to a device status request, say) go nowhere: a recording has no one to read them.
void DropOutput(const char*, std::size_t, void*) {}

}  // namespace

// libvterm's reports of what it changes, passed to the emulator's tracked picture.
struct EmulatorCallbacks {
    static int Damage(VTermRect rect, void* user) {
        if (ScreenPicture* picture = static_cast<EmulatorState*>(user)->owner->m_tracked)
            picture->MarkRows(rect.start_row, rect.end_row);
        return 1;
    }
    // A move of whole rows (a scroll) moves the picture's rows; any other move is left to
    // libvterm, which then reports the rows it lands on as changed.
    static int MoveRect(VTermRect dest, VTermRect src, void* user) {
        Emulator& emulator = *static_cast<EmulatorState*>(user)->owner;
        ScreenPicture* picture = emulator.m_tracked;
        if (!picture) return 1;
        const int cols = emulator.Cols();
        if (src.start_col != 0 || src.end_col != cols || dest.start_col != 0 || dest.end_col != cols ||
            dest.end_row - dest.start_row != src.end_row - src.start_row)
            return 0;
        picture->MoveRows(dest.start_row, src.start_row, src.end_row - src.start_row);
        return 1;
    }
};

namespace {

// While a picture is tracked libvterm reports its changes, each cell as it changes (merging
// them by row cost more than the reports); otherwise it is given no one to report them to, which
// is what building keyframes costs least with.
const VTermScreenCallbacks kTrackingCallbacks = {EmulatorCallbacks::Damage,
                                                 EmulatorCallbacks::MoveRect,
                                                 nullptr,
                                                 SetTermProp,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr};
const VTermScreenCallbacks kScreenCallbacks = {nullptr, nullptr, nullptr, SetTermProp,
                                               nullptr, nullptr, nullptr, nullptr};

Color ColorOf(const VTermColor& color, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return {};
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        const int index = color.indexed.idx;
        return index < 16 ? Color::Basic(index) : Color::Indexed(index);
    }
    return Color::Rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

Style StyleOf(const VTermScreenCell& cell) {
    Style style;
    style.foreground = ColorOf(cell.fg, true);
    style.background = ColorOf(cell.bg, false);
    if (cell.attrs.bold) style.attributes |= kBold;
    if (cell.attrs.italic) style.attributes |= kItalic;
    if (cell.attrs.underline) style.attributes |= kUnderline;
    if (cell.attrs.blink) style.attributes |= kBlink;
    if (cell.attrs.reverse) style.attributes |= kReverse;
    if (cell.attrs.strike) style.attributes |= kStrikethrough;
    return style;
}

// Whether two cells have the same pen, bit for bit (then the same style; cells of a run mostly do).
bool SamePen(const VTermScreenCell& a, const VTermScreenCell& b) {
    return std::memcmp(&a.attrs, &b.attrs, sizeof a.attrs) == 0 &&
           std::memcmp(&a.fg, &b.fg, sizeof a.fg) == 0 && std::memcmp(&a.bg, &b.bg, sizeof a.bg) == 0;
}

// Whether the cells of row r from c on are all erased and drawn in cell's style.
bool BlankToTheEnd(VTermScreen* screen, int r, int c, int cols, const VTermScreenCell& cell) {
    if (c + 1 >= cols || !vterm_screen_is_eol(screen, VTermPos{r, c})) return false;
    VTermRect extent{r, r + 1, c, -1};
    vterm_screen_get_attrs_extent(screen, &extent, VTermPos{r, c}, VTERM_ALL_ATTRS_MASK);
    if (extent.end_col < cols - 1) return false;
    // libvterm 0.1.4 ends the run at its last column, later versions after it: the last
    // column's cell is compared itself, so that both say the same.
    VTermScreenCell last;
    return vterm_screen_get_cell(screen, VTermPos{r, cols - 1}, &last) && StyleOf(last) == StyleOf(cell) &&
           !last.attrs.dwl;
}

// A cell's characters as its text; a blank or a control is a space.
void SetText(const VTermScreenCell& cell, std::string& text) {
    const char32_t first = cell.chars[0];
    if (first >= 0x20 && first < 0x7F && (VTERM_MAX_CHARS_PER_CELL < 2 || cell.chars[1] == 0)) {
        text.assign(1, static_cast<char>(first));  // most cells: one ASCII character
        return;
    }
    text.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        const char32_t ch = cell.chars[i];
        if (ch > 0x10FFFF || IsControl(ch)) break;
        AppendUtf8(text, ch);
    }
    if (text.empty()) text.assign(1, ' ');
}

}  // namespace

Emulator::Emulator(int cols, int rows) : m_arena(kArenaCapacity) {
    if (!m_arena.Valid()) return;
    static_assert(sizeof(EmulatorState) < 256);
    m_allocation.reset(new EmulatorAllocation{&m_arena, &m_state, {}});
    void* statePlace = m_arena.Allocate(sizeof(EmulatorState));
    if (!statePlace) return;
    auto* state = new (statePlace) EmulatorState();
    state->owner = this;
    m_state = state;
    // libvterm keeps the pointer to the functions, so they are static.
    static VTermAllocatorFunctions functions{ArenaMalloc, ArenaFree};
    state->vt = vterm_new_with_allocator(ClampRows(rows), ClampCols(cols), &functions, m_allocation.get());
    if (!state->vt) {
        m_state = nullptr;
        return;
    }
    vterm_set_utf8(state->vt, 1);
    vterm_output_set_callback(state->vt, DropOutput, nullptr);
    state->screen = vterm_obtain_screen(state->vt);
    vterm_screen_set_callbacks(state->screen, &kScreenCallbacks, state);
    vterm_screen_enable_altscreen(state->screen, 1);
    vterm_screen_reset(state->screen, 1);
    // libvterm 0.1.4 loops for ever on a repeat (CSI b) before any character was printed: a
    // space printed and taken back gives it one, and changes nothing on the screen.
    vterm_input_write(state->vt, " \r", 2);
}

Emulator::~Emulator() {
    if (m_state) vterm_free(m_state->vt);
    if (m_allocation) {
        for (void* p : m_allocation->outside) std::free(p);
    }
}

int Emulator::Cols() const {
    int rows = 0, cols = 0;
    vterm_get_size(m_state->vt, &rows, &cols);
    return cols;
}

int Emulator::Rows() const {
    int rows = 0, cols = 0;
    vterm_get_size(m_state->vt, &rows, &cols);
    return rows;
}

int Emulator::CursorRow() const {
    VTermPos cursor{0, 0};
    if (m_state) vterm_state_get_cursorpos(vterm_obtain_state(m_state->vt), &cursor);
    return cursor.row;
}

int Emulator::CursorCol() const {
    VTermPos cursor{0, 0};
    if (m_state) vterm_state_get_cursorpos(vterm_obtain_state(m_state->vt), &cursor);
    return cursor.col;
}

void Emulator::SetBoldBright(bool on) {
    if (m_state) vterm_state_set_bold_highbright(vterm_obtain_state(m_state->vt), on ? 1 : 0);
}

void Emulator::SavePosition() {
    if (m_state) vterm_state_get_cursorpos(vterm_obtain_state(m_state->vt), &m_state->savedPosition);
}

void Emulator::RestorePosition() {
    if (!m_state) return;
    // A cursor position (CUP) moves the cursor alone, clamped to the screen as it is now.
    const VTermPos at = m_state->savedPosition;
    Write("\x1b[" + std::to_string(at.row + 1) + ';' + std::to_string(at.col + 1) + 'H');
}

bool Emulator::CanSave() const {
    return m_state && !m_state->outside;
}

void Emulator::CutCsiParameters(std::string_view bytes, CutState& state, std::string& out) {
    // Kept bytes are appended a run at a time: most of them are text outside any sequence, and a
    // byte at a time was a tenth of the time of building keyframes.
    std::size_t run = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (state.phase == kGround) {
            // Eight bytes at a time to the next ESC or C1 CSI (both are 0x9b once bit 7 is set).
            while (i + 8 <= bytes.size()) {
                std::uint64_t word;
                std::memcpy(&word, bytes.data() + i, 8);
                const std::uint64_t x = (word | 0x8080808080808080ull) ^ 0x9b9b9b9b9b9b9b9bull;
                if ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) break;
                i += 8;
            }
            if (i == bytes.size()) break;
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (state.phase == kGround && byte != 0x1b && byte != 0x9b) continue;
        bool keep = true;
        switch (state.phase) {
            case kGround:
                break;
            case kEscape:
                // libvterm runs a control inside an escape and goes on with the escape, so ESC NUL
                // [ is a CSI: only a final byte other than '[' ends the escape here. Whatever it
                // takes otherwise, an escape kept open too long only ever cuts more.
                if (byte == '[') {
                    state.phase = kParameters;
                    state.separators = 0;
                } else if (byte >= 0x30 && byte <= 0x7e) {
                    state.phase = kGround;
                }
                break;
            case kParameters:
            case kDropping:
                if (byte == ';' || byte == ':') {
                    if (state.separators + 1 >= kMaxCsiParameters) {
                        state.phase = kDropping;
                        keep = false;
                    } else {
                        ++state.separators;
                    }
                } else if (byte >= '0' && byte <= '9') {
                    keep = state.phase != kDropping;
                } else if (byte >= 0x40 && byte <= 0x7e) {
                    state.phase = kGround;  // the final byte
                }
                // Anything else (leaders, intermediates, controls, other bytes) leaves the count
                // as it is: counting too many only ever cuts more.
                break;
        }
        // An escape starts a new sequence wherever it comes; so does a C1 CSI byte, in case the
        // emulator takes it as one.
        if (byte == 0x1b) {
            state.phase = kEscape;
        } else if (byte == 0x9b) {
            state.phase = kParameters;
            state.separators = 0;
        }
        if (!keep) {
            out.append(bytes.data() + run, i - run);
            run = i + 1;
        }
    }
    out.append(bytes.data() + run, bytes.size() - run);
}

void Emulator::Write(std::string_view bytes) {
    if (!m_state) return;
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, kMaxWrite);
        bytes.remove_prefix(piece.size());
        m_scratch.clear();
        CutCsiParameters(piece, m_state->cut, m_scratch);
        vterm_input_write(m_state->vt, m_scratch.data(), m_scratch.size());
    }
}

void Emulator::Resize(int cols, int rows) {
    if (!m_state) return;
    vterm_set_size(m_state->vt, ClampRows(rows), ClampCols(cols));
    if (m_tracked) m_tracked->Invalidate();
}

void Emulator::DrawRow(int r, int cols, int cursorCol, std::vector<Cell>& row) const {
    // The row's cells are written over in place, so that their texts keep their storage. A row
    // holds at most cols cells: with room for them reserved, no cell moves while it is written.
    row.reserve(static_cast<std::size_t>(cols));
    std::size_t n = 0;
    const auto next = [&row, &n]() -> Cell& {
        if (n == row.size()) row.emplace_back();
        return row[n++];
    };
    const auto blank = [&next](const Style& style) -> Cell& {
        Cell& out = next();
        out.text.assign(1, ' ');
        out.width = 1;
        out.style = style;
        return out;
    };
    VTermScreenCell cell{};
    VTermScreenCell pen{};  // the pen style was made from
    Style style;
    bool havePen = false;
    int used = 0;
    for (int c = 0; c < cols && used < cols;) {
        if (!vterm_screen_get_cell(m_state->screen, VTermPos{r, c}, &cell)) break;
        if (cell.chars[0] == 0 && !cell.attrs.dwl && used == c &&
            BlankToTheEnd(m_state->screen, r, c, cols, cell)) {
            // The rest of the row was erased in one style (most rows end so): filled, unread.
            const Style erased = StyleOf(cell);
            for (; c < cols; ++c) {
                Cell& out = blank(erased);
                if (c == cursorCol) out.style.attributes ^= kReverse;
            }
            used = cols;
            break;
        }
        const int width = cell.width == 2 && c + 1 < cols ? 2 : 1;
        // libvterm's width table and ours may disagree: then the columns are kept, as two cells.
        const int drawn = width == 2 && CharWidth(static_cast<char32_t>(cell.chars[0])) != 2 ? 1 : width;
        const bool doubled = cell.attrs.dwl;
        if (used + drawn * (doubled ? 2 : 1) > cols) break;
        if (!havePen || !SamePen(cell, pen)) {
            style = StyleOf(cell);
            pen = cell;
            havePen = true;
        }
        Cell& out = next();
        SetText(cell, out.text);
        out.width = drawn;
        out.style = style;
        if (c == cursorCol) out.style.attributes ^= kReverse;
        used += drawn;
        if (width == 2 && drawn == 1) {
            blank(out.style);
            ++used;
        }
        if (doubled) {
            for (int i = 0; i < width; ++i) {
                blank(style);
                ++used;
            }
        }
        c += width;
    }
    for (; used < cols; ++used) next() = Cell{};
    row.resize(n);
}

Picture Emulator::Draw(bool showCursor) const {
    Picture picture;
    if (!m_state) return picture;
    const int rows = Rows();
    const int cols = Cols();
    VTermPos cursor{-1, -1};
    if (showCursor && m_state->cursorVisible) {
        vterm_state_get_cursorpos(vterm_obtain_state(m_state->vt), &cursor);
    }
    picture.rows.resize(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        DrawRow(r, cols, r == cursor.row ? cursor.col : -1, picture.rows[static_cast<std::size_t>(r)]);
    return picture;
}

void ScreenPicture::MarkRows(int from, int to) {
    if (!m_valid) return;
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(m_dirty.size()));
    for (int r = from; r < to; ++r) m_dirty[static_cast<std::size_t>(r)] = 1;
}

void ScreenPicture::MoveRows(int destRow, int srcRow, int rows) {
    const int height = static_cast<int>(m_dirty.size());
    if (!m_valid || rows <= 0) return;
    if (destRow < 0 || srcRow < 0 || destRow + rows > height || srcRow + rows > height) {
        m_valid = false;
        return;
    }
    auto move = [this, destRow, srcRow](int i) {
        const auto to = static_cast<std::size_t>(destRow + i), from = static_cast<std::size_t>(srcRow + i);
        std::swap(m_picture.rows[to], m_picture.rows[from]);
        std::swap(m_picture.rowIds[to], m_picture.rowIds[from]);
        m_dirty[to] = m_dirty[from];
    };
    // In the order that reads every row before it is written over.
    if (destRow < srcRow) {
        for (int i = 0; i < rows; ++i) move(i);
    } else {
        for (int i = rows - 1; i >= 0; --i) move(i);
    }
    // The rows the move leaves are blanked by libvterm; they are read again whatever it reports.
    for (int r = srcRow; r < srcRow + rows; ++r) {
        if (r < destRow || r >= destRow + rows) m_dirty[static_cast<std::size_t>(r)] = 1;
    }
    // The cursor drawn in a moved row moved with it; drawn in a row written over, it is gone.
    if (m_cursorRow >= srcRow && m_cursorRow < srcRow + rows) {
        m_cursorRow += destRow - srcRow;
    } else if (m_cursorRow >= destRow && m_cursorRow < destRow + rows) {
        m_cursorRow = -1;
    }
}

void Emulator::Track(ScreenPicture* picture) {
    if (picture == m_tracked) return;
    m_tracked = picture;
    SetCallbacks();
}

void Emulator::SetCallbacks() {
    // The callbacks are kept in libvterm's state, which a Restore or an Unpark puts back as it
    // was saved: they are set again after each.
    if (m_state)
        vterm_screen_set_callbacks(m_state->screen, m_tracked ? &kTrackingCallbacks : &kScreenCallbacks,
                                   m_state);
}

const Picture& Emulator::Draw(ScreenPicture& picture, bool showCursor) {
    Picture& out = picture.m_picture;
    if (!m_state) {
        out = {};
        picture.m_valid = false;
        return out;
    }
    if (m_tracked != &picture) {
        Track(&picture);
        picture.m_valid = false;
    }
    const int rows = Rows();
    const int cols = Cols();
    VTermPos cursor{-1, -1};
    if (showCursor && m_state->cursorVisible) {
        vterm_state_get_cursorpos(vterm_obtain_state(m_state->vt), &cursor);
    }
    const auto height = static_cast<std::size_t>(rows);
    if (!picture.m_valid || out.rows.size() != height || picture.m_cols != cols) {
        out.rows.resize(height);
        out.rowIds.resize(height);
        picture.m_dirty.assign(height, 1);
        picture.m_cols = cols;
        picture.m_valid = true;
    } else if (cursor.row != picture.m_cursorRow || cursor.col != picture.m_cursorCol) {
        picture.MarkRows(picture.m_cursorRow, picture.m_cursorRow + 1);
        picture.MarkRows(cursor.row, cursor.row + 1);
    }
    for (std::size_t r = 0; r < height; ++r) {
        if (!picture.m_dirty[r]) continue;
        const int row = static_cast<int>(r);
        DrawRow(row, cols, row == cursor.row ? cursor.col : -1, out.rows[r]);
        out.rowIds[r] = ++m_lastRowId;
        picture.m_dirty[r] = 0;
    }
    picture.m_cursorRow = cursor.row;
    picture.m_cursorCol = cursor.col;
    return out;
}

bool Emulator::Park(ParkedPages& parked) {
    if (!m_state) return false;
    Track(nullptr);
    return m_arena.Park(parked);
}

bool Emulator::Unpark(ParkedPages& parked) {
    if (!m_state) return false;
    if (m_tracked) m_tracked->Invalidate();
    const bool back = m_arena.Unpark(parked);
    SetCallbacks();
    return back;
}

bool Emulator::Restore(std::string_view state) {
    if (!m_state) return false;
    if (m_tracked) m_tracked->Invalidate();
    const bool restored = m_arena.Restore(state);
    SetCallbacks();
    return restored;
}

}  // namespace film
