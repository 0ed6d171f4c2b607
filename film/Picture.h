// Picture: a frame as the screen shows it, rows of cells, each a grapheme cluster with its width
// and its style. Every reader yields its frames as pictures, so no sink decodes bytes or knows a
// format; a text film's cells all have the default style.
//
// A cell's text is one user-perceived character in UTF-8: a base with its combining marks, an
// emoji sequence joined by ZWJ, a Hangul syllable of conjoining jamo. A wide cell (width 2) takes
// two columns; a cell of width 0 (a mark with no base) takes none and is not drawn.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace film {

// The longest cluster a cell keeps, in UTF-8 bytes; marks past it are dropped. It bounds what a
// cell costs the screen and a viewer (a base with a few marks, a ZWJ family of four, fit).
inline constexpr std::size_t kMaxClusterBytes = 32;

struct Color {
    enum class Kind : std::uint8_t { standard, basic, indexed, rgb };
    Kind kind = Kind::standard;  // standard: the terminal's default colour
    std::uint8_t r = 0;          // basic (0-15) and indexed (0-255): the index
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    static constexpr Color Basic(int index) {
        return {Kind::basic, static_cast<std::uint8_t>(index & 15), 0, 0};
    }
    static constexpr Color Indexed(int index) {
        return {Kind::indexed, static_cast<std::uint8_t>(index), 0, 0};
    }
    static constexpr Color Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {Kind::rgb, r, g, b};
    }
    bool operator==(const Color&) const = default;
};

// The attributes, as bits of Style::attributes.
enum Attribute : std::uint8_t {
    kBold = 1,
    kFaint = 2,
    kItalic = 4,
    kUnderline = 8,
    kBlink = 16,
    kReverse = 32,
    kInvisible = 64,
    kStrikethrough = 128,
};

struct Style {
    Color foreground;
    Color background;
    std::uint8_t attributes = 0;
    bool operator==(const Style&) const = default;
    bool IsDefault() const { return *this == Style{}; }
};

struct Cell {
    std::string text = " ";  // one grapheme cluster, UTF-8, never a control
    int width = 1;           // 0, 1 or 2
    Style style;
    bool operator==(const Cell&) const = default;
};

struct Picture {
    std::vector<std::vector<Cell>> rows;
    std::string problem;  // non-empty when the frame could not be read whole, and why
    // Where the film knows it (a recording's readers), an id for each row's cells: two rows of
    // the same film with the same id hold the same cells, so a sink that keeps what it drew
    // need not look at a row again, and sees a scroll as rows that moved. Empty when not known.
    std::vector<std::uint64_t> rowIds;

    // The columns a row takes.
    int RowWidth(std::size_t row) const;
    // The rows' text, cell after cell (for tests and the converter's checks).
    std::string RowText(std::size_t row) const;
};

// For a sink that keeps the row ids it drew (Picture::rowIds): the scroll that moves most of
// drawn onto ids, when at least half the rows moved (up by n rows, or down for a negative n;
// 0: none). drawn is moved by it, the rows it leaves get id 0, and the caller moves its cells
// the same way. ids and drawn are the same size.
int FollowRowIds(std::vector<std::uint64_t>& drawn, std::span<const std::uint64_t> ids);

// Appends code point cp to out in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// The code points of UTF-8 bytes, each byte that starts no valid sequence as replacement.
std::u32string DecodeUtf8(std::string_view bytes, char32_t replacement);
// Columns a character takes on screen (utf8proc's table): 0, 1 or 2.
int CharWidth(char32_t ch);
// True for what must never reach a terminal: C0 controls (tab too: it is laid out by the
// decoding), DEL, C1 controls, the line and paragraph separators, surrogates and non-characters.
bool IsControl(char32_t ch);

// Cuts text into grapheme clusters (utf8proc's rules) and appends one cell each, in style.
// A control becomes a space of its own, so columns stay aligned and nothing reaches a terminal.
void AppendClusters(std::vector<Cell>& row, std::u32string_view text, const Style& style = {});

}  // namespace film
