/*
 * Turns a text film's raw line bytes into characters and pictures under one of four encodings.
 * Every public call goes through DecodeLine. It picks a decoder per encoding, and all encodings
 * but cp437 then pass through ExpandTabs, whose column count relies on the same width rule as the
 * cells. ParseEncoding maps a user-given name to an Encoding. PictureOfLines and DecodeTitle turn
 * decoded lines into picture rows or a status-line string.
 */
#include "TextPicture.h"

#include "TextDecoding.h"

#include <array>
#include <cctype>

namespace film {

namespace {

// Indexed directly by byte value for bytes 0x00 to 0x1F. Entry 0 stays 0, so a NUL remains a
// control.
constexpr std::array<char16_t, 32> kCp437Low = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Indexed by byte minus 0x80, so it covers 0x80 to 0xFF with exactly 128 entries.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Counts display columns so each tab pads to the next multiple of 8. For "ab\tc", the column is 2
// at the tab, six spaces bring it to 8, and then c follows. Wide characters advance by CharWidth,
// and controls advance by 1 because a picture shows them as one space.
std::u32string ExpandTabs(std::u32string in) {
    // A line without tabs is returned as is, without building a second string.
    if (in.find(U'\t') == std::u32string::npos) return in;
    std::u32string out;
    int col = 0;
    for (const char32_t ch : in) {
        if (ch == U'\t') {
            do {
                out.push_back(U' ');
                ++col;
            } while (col % 8 != 0);
            continue;
        }
        out.push_back(ch);
        col += IsControl(ch) ? 1 : CharWidth(ch);
    }
    return out;
}

}  // namespace

// Returns nullopt for an unknown name, so the caller decides how to reject it.
std::optional<Encoding> ParseEncoding(std::string_view given) {
    // Names in any case: UTF-8 and CP437 are how they are usually written.
    std::string name(given);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "auto") return Encoding::automatic;
    if (name == "utf-8" || name == "utf8") return Encoding::utf8;
    if (name == "cp1252") return Encoding::cp1252;
    if (name == "cp437") return Encoding::cp437;
    return std::nullopt;
}

// Bytes 0x20 to 0x7E fall through unchanged because CP437 matches ASCII there.
char32_t Cp437ToUnicode(unsigned char byte) {
    if (byte < 0x20) return kCp437Low[byte];
    if (byte == 0x7F) return U'\u2302';
    if (byte >= 0x80) return kCp437High[byte - 0x80];
    return byte;
}

std::u32string DecodeLine(std::string_view bytes, Encoding encoding) {
    switch (encoding) {
        case Encoding::automatic:
            return ExpandTabs(TextDecoding::DecodeLine(bytes));
        case Encoding::utf8:
            return ExpandTabs(DecodeUtf8(bytes, U'\uFFFD'));
        case Encoding::cp1252: {
            std::u32string out;
            for (const char c : bytes)
                out.push_back(TextDecoding::Cp1252ToUnicode(static_cast<unsigned char>(c)));
            return ExpandTabs(std::move(out));
        }
        // No ExpandTabs here: byte 0x09 has already become a glyph from kCp437Low, so there is no
        // tab left to expand.
        case Encoding::cp437: {
            std::u32string out;
            for (const char c : bytes) out.push_back(Cp437ToUnicode(static_cast<unsigned char>(c)));
            return out;
        }
    }
    return {};
}

// Rows are sized up front so that row i always matches line i, even when a line decodes to
// nothing.
Picture PictureOfLines(const std::vector<std::string>& lines, Encoding encoding) {
    Picture picture;
    picture.rows.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        AppendClusters(picture.rows[i], DecodeLine(lines[i], encoding));
    return picture;
}

std::string DecodeTitle(std::string_view bytes, Encoding encoding) {
    std::string out;
    // Controls become spaces here because the title is plain text, not cells that would hide them.
    for (const char32_t ch : DecodeLine(bytes, encoding)) AppendUtf8(out, IsControl(ch) ? U' ' : ch);
    return out;
}

}  // namespace film
