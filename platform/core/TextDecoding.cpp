/*
 * Turns one line of bytes into code points. DecodeLine first checks the whole line with
 * IsValidUtf8 and decodes it as UTF-8 only if that passes; otherwise each byte maps alone through
 * the Windows-1252 table. One bad sequence therefore makes the whole line Windows-1252. DecodeUtf8
 * relies on that prior check and validates nothing itself.
 */
#include "TextDecoding.h"

#include <array>

namespace {

// 0x80..0x9F of Windows-1252; the five bytes it leaves undefined keep their C1 code point.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

namespace TextDecoding {

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;  // no overlong forms
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;  // no overlong forms
            if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        // A lead byte without all its continuation bytes is invalid; for example, 0xE2 as the last
        // byte leaves n - i at 1, less than 3.
        if (n - i < len) return false;
        // Only the second byte has a narrowed range; the third and fourth need just the 10xxxxxx
        // form checked below.
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < lo || second > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if (!IsContinuation(static_cast<unsigned char>(bytes[i + k]))) return false;
        }
        i += len;
    }
    return true;
}

char32_t Cp1252ToUnicode(unsigned char byte) {
    // Only 0x80..0x9F differ from Latin-1; every other byte is its own code point.
    return (byte >= 0x80 && byte < 0xA0) ? char32_t{kCp1252High[byte - 0x80]} : char32_t{byte};
}

std::u32string DecodeUtf8(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The lead byte's class gives the length and the mask keeps its payload bits; for example,
        // 0xC3 0xA9 gives 0x03 << 6 | 0x29 = 0xE9.
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (std::size_t k = 1; k < len && i + k < bytes.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3Fu);
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::u32string DecodeLine(std::string_view bytes) {
    if (IsValidUtf8(bytes)) {
        return DecodeUtf8(bytes);
    }
    std::u32string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        out.push_back(Cp1252ToUnicode(static_cast<unsigned char>(ch)));
    }
    return out;
}

}  // namespace TextDecoding
