// VtermEmulator: a real terminal emulator (libvterm) for the tests that read back what our
// screen writes, and the comparison of its colours with ours.
#pragma once

#include "Picture.h"

#include <vterm.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace readback {

// libvterm 0.1.4 takes at most 4 KiB a write.
class Emulator {
public:
    Emulator(int cols, int rows) : m_vt(vterm_new(rows, cols)) {
        vterm_set_utf8(m_vt, 1);
        m_screen = vterm_obtain_screen(m_vt);
        vterm_screen_reset(m_screen, 1);
    }
    ~Emulator() { vterm_free(m_vt); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Each write ends before an ESC where there is one: libvterm does not join a combining
    // mark to the character before it across two writes, and our sequences follow each cluster.
    void Feed(std::string_view bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            std::size_t n = std::min<std::size_t>(4096, bytes.size() - at);
            if (at + n < bytes.size()) {
                const std::size_t esc = bytes.substr(at, n).rfind('\x1b');
                if (esc != std::string_view::npos && esc > 0) n = esc;
            }
            vterm_input_write(m_vt, bytes.data() + at, n);
            at += n;
        }
    }
    VTermScreenCell At(int col, int row) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(m_screen, VTermPos{row, col}, &cell);
        return cell;
    }
    std::u32string Chars(int col, int row) const {
        const VTermScreenCell cell = At(col, row);
        std::u32string out;
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) out.push_back(cell.chars[i]);
        return out;
    }

private:
    VTerm* m_vt;
    VTermScreen* m_screen;
};

// Whether libvterm's colour is the one expected (the 16 as indexes 0-15, as SGR 30-37/90-97 set them).
inline bool SameColor(const VTermColor& got, const film::Color& want, bool foreground) {
    switch (want.kind) {
        case film::Color::Kind::standard:
            return foreground ? VTERM_COLOR_IS_DEFAULT_FG(&got) : VTERM_COLOR_IS_DEFAULT_BG(&got);
        case film::Color::Kind::basic:
        case film::Color::Kind::indexed:
            return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == want.r;
        case film::Color::Kind::rgb:
            return VTERM_COLOR_IS_RGB(&got) && got.rgb.red == want.r && got.rgb.green == want.g &&
                   got.rgb.blue == want.b;
    }
    return false;
}

}  // namespace readback
