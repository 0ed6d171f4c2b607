#include "ConsoleRules.h"

#include <algorithm>

namespace film {

namespace {

// The length of the escape sequence at the start of s (s[0] is ESC), or s's length when it
// does not end in s.
std::size_t SequenceLength(std::string_view s) {
    if (s.size() < 2) return s.size();
    if (s[1] != '[') return 2;
    for (std::size_t i = 2; i < s.size(); ++i) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if (byte >= 0x40 && byte <= 0x7E) return i + 1;
    }
    return s.size();
}

// Whether sequence (a whole escape sequence) is a CSI of plain parameters with this final byte.
bool IsPlainCsi(std::string_view sequence, char final) {
    if (sequence.size() < 3 || sequence[1] != '[' || sequence.back() != final) return false;
    return std::all_of(sequence.begin() + 2, sequence.end() - 1,
                       [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

// The UTF-8 character at the start of s (valid UTF-8, as the transforms write it), and its length.
char32_t CharAt(std::string_view s, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(s[0]);
    length = std::min<std::size_t>(lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4, s.size());
    char32_t ch = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) ch = ch << 6 | (static_cast<unsigned char>(s[i]) & 0x3Fu);
    return ch;
}

}  // namespace

void ConsoleRules::Prepare(Emulator& emulator) const {
    emulator.SetBoldBright(true);
}

void ConsoleRules::Grow(Emulator& emulator) const {
    if (maxRows > emulator.Rows() && emulator.CursorRow() == emulator.Rows() - 1) {
        emulator.Resize(emulator.Cols(), emulator.Rows() + 1);
    }
}

void ConsoleRules::WriteText(Emulator& emulator, std::string_view text) const {
    // Printed in pieces, each ending where a character lands in the last column; then the wrap.
    int col = emulator.CursorCol();
    const int cols = emulator.Cols();
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 0;
        const int width = CharWidth(CharAt(text.substr(i), n));
        i += n;
        if (width != 1) {
            // Wide or zero-width: the emulator places it; ask where that left the cursor.
            emulator.Write(text.substr(start, i - start));
            start = i;
            col = emulator.CursorCol();
            continue;
        }
        if (++col < cols) continue;
        emulator.Write(text.substr(start, i - start));
        start = i;
        Grow(emulator);
        emulator.Write("\r\n");
        col = 0;
    }
    emulator.Write(text.substr(start));
}

void ConsoleRules::Write(Emulator& emulator, std::string_view text) const {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == 0x1B) {
            const std::size_t n = SequenceLength(text.substr(at));
            const std::string_view sequence = text.substr(at, n);
            // ESC [ s and ESC [ u, whatever their parameters, save and restore the cursor's
            // position (the emulator reads the first as setting margins, ignores the second).
            if (IsPlainCsi(sequence, 's')) {
                emulator.SavePosition();
            } else if (IsPlainCsi(sequence, 'u')) {
                emulator.RestorePosition();
            } else {
                emulator.Write(sequence);
            }
            at += n;
        } else if (byte == '\n') {
            Grow(emulator);
            emulator.Write("\n");
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {
            emulator.Write(text.substr(at, 1));
            ++at;
        } else {
            std::size_t end = at;
            while (end < text.size()) {
                const auto b = static_cast<unsigned char>(text[end]);
                if (b < 0x20 || b == 0x7F) break;
                ++end;
            }
            WriteText(emulator, text.substr(at, end - at));
            at = end;
        }
    }
}

void ConsoleRules::Paint(Picture& picture) const {
    for (auto& row : picture.rows) {
        for (Cell& cell : row) {
            Style& style = cell.style;
            // Bold is the console's intensity bit: on the default grey it gives white, as the
            // emulator's bright bold does for the eight colours.
            if (style.foreground.kind == Color::Kind::standard)
                style.foreground = Color::Basic((style.attributes & kBold) != 0 ? 15 : 7);
            if (style.background.kind == Color::Kind::standard) style.background = Color::Basic(0);
            if (iceColors && (style.attributes & kBlink) != 0 &&
                style.background.kind == Color::Kind::basic) {
                style.attributes &= static_cast<std::uint8_t>(~kBlink);
                style.background = Color::Basic(style.background.r | 8);
            }
        }
    }
}

}  // namespace film
