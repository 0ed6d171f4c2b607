/*
 * Maps a cell's colours down to what a terminal of a given depth shows and formats the SGR escape
 * that sets a whole style. XtermColor turns any of the 256 indices into RGB from the 16-entry
 * table, the six cube levels and the grey ramp. NearestOf16 and NearestOf256 search those by
 * squared RGB distance. ColorForDepth uses them (and a lazily built 256-entry table) to bring a
 * colour within the depth. AppendSgr then writes a reset, the attributes and the colours through
 * PutColor and PutParameter into a fixed stack buffer.
 */
#include "Colors.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace tty {

namespace {

constexpr std::array<Rgb, 16> kXterm16 = {{
    {0x00, 0x00, 0x00},
    {0xcd, 0x00, 0x00},
    {0x00, 0xcd, 0x00},
    {0xcd, 0xcd, 0x00},
    {0x00, 0x00, 0xee},
    {0xcd, 0x00, 0xcd},
    {0x00, 0xcd, 0xcd},
    {0xe5, 0xe5, 0xe5},
    {0x7f, 0x7f, 0x7f},
    {0xff, 0x00, 0x00},
    {0x00, 0xff, 0x00},
    {0xff, 0xff, 0x00},
    {0x5c, 0x5c, 0xff},
    {0xff, 0x00, 0xff},
    {0x00, 0xff, 0xff},
    {0xff, 0xff, 0xff},
}};

// The six values each axis of the 6x6x6 cube takes; XtermColor indexes them by base-6 digits of
// the index minus 16.
constexpr std::array<std::uint8_t, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Squared Euclidean distance, so no square root is needed to compare; the largest value, 3 * 255 *
// 255, fits in an int.
int Distance(Rgb a, Rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// Returns the position (0 to 5) of the closest cube level; with the strict comparison a tie keeps
// the lower position. For v = 100, level 95 (position 1) is 5 away and wins.
int NearestLevel(std::uint8_t v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        if (std::abs(kCubeLevels[static_cast<std::size_t>(i)] - v) <
            std::abs(kCubeLevels[static_cast<std::size_t>(best)] - v))
            best = i;
    }
    return best;
}

// Any kind other than rgb is treated as an index, including basic, whose r is 0 to 15 and lands in
// the 16-entry table.
Rgb RgbOf(const film::Color& color) {
    if (color.kind == film::Color::Kind::rgb) return {color.r, color.g, color.b};
    return XtermColor(color.r);
}

// The nearest of the 16 to each of the 256: a terminal of 16 colours maps every coloured cell of
// every frame, and the search over 16 was most of the time of playing a film in 256 colours.
const std::array<std::uint8_t, 256>& NearestOf16Table() {
    // Built once on first use (a function-local static), by running the full 16-way search for
    // each index.
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(NearestOf16(XtermColor(i)));
        return t;
    }();
    return table;
}

film::Color ColorForDepth(const film::Color& color, ColorDepth depth) {
    using Kind = film::Color::Kind;
    // The order matters: standard and depth none give the default colour before anything else is
    // looked at, and basic colours pass through at every depth.
    if (color.kind == Kind::standard || depth == ColorDepth::none) return {};
    if (color.kind == Kind::basic) return color;
    // Indices 0 to 15 become basic, so they are written as 30-37/90-97 rather than 38;5;n.
    if (color.kind == Kind::indexed && color.r < 16) return film::Color::Basic(color.r);
    if (color.kind == Kind::indexed && depth == ColorDepth::basic16)
        return film::Color::Basic(NearestOf16Table()[color.r]);
    switch (depth) {
        case ColorDepth::truecolor:
            return color;
        case ColorDepth::indexed256:
            // At 256 colours an indexed colour of 16 or more is kept as it is, and only rgb is
            // searched.
            return color.kind == Kind::indexed ? color : film::Color::Indexed(NearestOf256(RgbOf(color)));
        default:
            // Reached for basic16 with rgb colours; for example rgb (250, 10, 10) goes to its
            // nearest of the 16 by distance.
            return film::Color::Basic(NearestOf16(RgbOf(color)));
    }
}

// Writes ";n" at p (0 <= n < 1000) and returns the end. SGR is written for every cell whose
// style changes, so it is formatted by hand into a buffer rather than through strings.
char* PutParameter(char* p, int n) {
    *p++ = ';';
    // Digits are written only as far as needed: 5 gives ";5", 38 gives ";38", 100 gives ";100"
    // (the middle digit is 100 / 10 % 10 = 0).
    if (n >= 100) *p++ = static_cast<char>('0' + n / 100);
    if (n >= 10) *p++ = static_cast<char>('0' + n / 10 % 10);
    *p++ = static_cast<char>('0' + n % 10);
    return p;
}

// The parameters of one colour (none for the default), counting them in count.
char* PutColor(char* p, const film::Color& color, int base, int& count) {
    using Kind = film::Color::Kind;
    switch (color.kind) {
        case Kind::standard:
            return p;
        case Kind::basic:
            count += 1;
            // Indices 0 to 7 give base + r, 8 to 15 give base + 60 + r % 8: foreground 9 is 91,
            // background 3 is 43.
            return PutParameter(p, (color.r < 8 ? base : base + 60) + color.r % 8);
        case Kind::indexed:
            count += 3;
            // Three parameters, as in ";38;5;196" for a foreground or ";48;5;196" for a
            // background.
            return PutParameter(PutParameter(PutParameter(p, base + 8), 5), color.r);
        case Kind::rgb:
            count += 5;
            // Five parameters, as in ";38;2;255;128;0".
            p = PutParameter(PutParameter(p, base + 8), 2);
            return PutParameter(PutParameter(PutParameter(p, color.r), color.g), color.b);
    }
    return p;
}

}  // namespace

std::optional<ColorDepth> ParseColorDepth(std::string_view name) {
    if (name == "none") return ColorDepth::none;
    if (name == "16") return ColorDepth::basic16;
    if (name == "256") return ColorDepth::indexed256;
    if (name == "truecolor") return ColorDepth::truecolor;
    return std::nullopt;
}

ColorDepth DepthFromEnvironment(const char* colorTerm, const char* term) {
    // Either value of $COLORTERM wins over $TERM; with neither matched the result is 16 colours,
    // also when both are null.
    if (colorTerm && (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0))
        return ColorDepth::truecolor;
    if (term && std::strstr(term, "256color")) return ColorDepth::indexed256;
    return ColorDepth::basic16;
}

Rgb XtermColor(int index) {
    // Only the low eight bits are used, so 256 maps to 0 and -1 to 255.
    index &= 255;
    if (index < 16) return kXterm16[static_cast<std::size_t>(index)];
    if (index >= 232) {
        // The 24 greys step by 10 from 8: index 232 is 8, 240 is 88, 255 is 238.
        const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return {v, v, v};
    }
    // For 196: i = 180, digits 5, 0, 0, giving (255, 0, 0).
    const int i = index - 16;
    return {kCubeLevels[static_cast<std::size_t>(i / 36)], kCubeLevels[static_cast<std::size_t>(i / 6 % 6)],
            kCubeLevels[static_cast<std::size_t>(i % 6)]};
}

int NearestOf16(Rgb color) {
    int best = 0;
    for (int i = 1; i < 16; ++i) {
        if (Distance(color, kXterm16[static_cast<std::size_t>(i)]) <
            Distance(color, kXterm16[static_cast<std::size_t>(best)]))
            best = i;
    }
    return best;
}

int NearestOf256(Rgb color) {
    // Both candidates are formed and the closer is kept. For (100, 100, 100) the cube gives 59,
    // which is (95, 95, 95) at distance 75; the grey below gives 241, (98, 98, 98) at distance 12,
    // so 241 is returned.
    const int cube = 16 + 36 * NearestLevel(color.r) + 6 * NearestLevel(color.g) + NearestLevel(color.b);
    const int average = (color.r + color.g + color.b) / 3;
    // Subtracting 3 before dividing by 10 centres each grey's range on its value (8 + 10k); the
    // clamp keeps averages below 13 at 232 and above 237 at 255.
    const int grey = 232 + std::clamp((average - 3) / 10, 0, 23);
    return Distance(color, XtermColor(grey)) < Distance(color, XtermColor(cube)) ? grey : cube;
}

film::Style StyleForDepth(const film::Style& style, ColorDepth depth) {
    return {ColorForDepth(style.foreground, depth), ColorForDepth(style.background, depth), style.attributes};
}

void AppendSgr(std::string& out, const film::Style& style) {
    static constexpr std::pair<std::uint8_t, char> kCodes[] = {
        {film::kBold, '1'},  {film::kFaint, '2'},   {film::kItalic, '3'},    {film::kUnderline, '4'},
        {film::kBlink, '5'}, {film::kReverse, '7'}, {film::kInvisible, '8'}, {film::kStrikethrough, '9'},
    };
    // At most "ESC[0" and 8 attributes, "m ESC[", and two colours of 5 parameters each.
    char sgr[96];
    char* p = sgr;
    *p++ = '\x1b';
    *p++ = '[';
    *p++ = '0';
    // The count starts at 1 for the reset parameter "0" and takes one per attribute.
    int count = 1;
    for (const auto& [bit, code] : kCodes) {
        if (style.attributes & bit) {
            *p++ = ';';
            *p++ = code;
            ++count;
        }
    }
    // Two rgb colours take at most 34 characters, so 40 is enough.
    char colors[40];
    char* end = PutColor(colors, style.foreground, 30, count);
    end = PutColor(end, style.background, 40, count);
    // Some terminals take at most 16 parameters a sequence: past that, the colours go in a second.
    const char* from = colors;
    // Bold with an rgb foreground and background counts 1 + 1 + 5 + 5 = 12 and stays in one
    // sequence; all eight attributes with an indexed foreground and an rgb background count 9 + 3
    // + 5 = 17 and are split. A split is possible only when there are colours, since attributes
    // alone reach at most 9.
    if (count > 16 && end > colors) {
        *p++ = 'm';
        *p++ = '\x1b';
        *p++ = '[';
        ++from;  // the second sequence starts without a separator
    }
    p = std::copy(from, static_cast<const char*>(end), p);
    *p++ = 'm';
    out.append(sgr, p);
}

}  // namespace tty
