#include "Emulator.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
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
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    Emulator::CutState cut;
    bool cursorVisible = true;
    bool outside = false;  // libvterm was once given memory from outside the arena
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

std::string TextOf(const VTermScreenCell& cell) {
    std::string text;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        const char32_t ch = cell.chars[i];
        if (ch > 0x10FFFF || IsControl(ch)) break;
        AppendUtf8(text, ch);
    }
    return text.empty() ? std::string(" ") : text;
}

}  // namespace

Emulator::Emulator(int cols, int rows) : m_arena(kArenaCapacity) {
    if (!m_arena.Valid()) return;
    static_assert(sizeof(EmulatorState) < 256);
    m_allocation.reset(new EmulatorAllocation{&m_arena, &m_state, {}});
    void* statePlace = m_arena.Allocate(sizeof(EmulatorState));
    if (!statePlace) return;
    auto* state = new (statePlace) EmulatorState();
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
    VTermScreenCell cell;
    for (int r = 0; r < rows; ++r) {
        std::vector<Cell>& row = picture.rows[static_cast<std::size_t>(r)];
        row.reserve(static_cast<std::size_t>(cols));
        int used = 0;
        for (int c = 0; c < cols && used < cols;) {
            if (!vterm_screen_get_cell(m_state->screen, VTermPos{r, c}, &cell)) break;
            const int width = cell.width == 2 && c + 1 < cols ? 2 : 1;
            Cell out;
            out.text = TextOf(cell);
            out.width = width;
            out.style = StyleOf(cell);
            if (out.width == 2 && CharWidth(static_cast<char32_t>(cell.chars[0])) != 2) {
                // libvterm's width table and ours disagree: keep the columns, as two cells.
                out.width = 1;
            }
            if (r == cursor.row && c == cursor.col) out.style.attributes ^= kReverse;
            const bool doubled = cell.attrs.dwl;
            const int takes = out.width * (doubled ? 2 : 1);
            if (used + takes > cols) break;
            row.push_back(out);
            used += out.width;
            if (width == 2 && out.width == 1) {
                Cell blank;
                blank.style = out.style;
                row.push_back(blank);
                ++used;
            }
            if (doubled) {
                for (int i = 0; i < width; ++i) {
                    Cell blank;
                    blank.style = StyleOf(cell);
                    row.push_back(blank);
                    ++used;
                }
            }
            c += width;
        }
        while (used < cols) {
            row.emplace_back();
            ++used;
        }
    }
    return picture;
}

bool Emulator::Restore(std::string_view state) {
    if (!m_state) return false;
    return m_arena.Restore(state);
}

}  // namespace film
