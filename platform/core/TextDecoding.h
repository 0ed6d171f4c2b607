// TextDecoding: how the bytes of a film line become characters, one rule for every display.
//
// Implemented:  [x] UTF-8 where the whole line is valid UTF-8 (no overlong forms, no surrogates,
//                   at most U+10FFFF), else Windows-1252 byte by byte
//               [x] Windows-1252's five undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their
//                   C1 code point, so a display can tell them from real characters
// Not provided: [ ] other code pages; what a display does with controls is its own choice.
#pragma once

#include <string>
#include <string_view>

namespace TextDecoding {

// True when bytes is well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// The character a Windows-1252 byte stands for.
char32_t Cp1252ToUnicode(unsigned char byte);

// One line: UTF-8 when valid, else Windows-1252.
std::u32string DecodeLine(std::string_view bytes);

// The code points of bytes that are valid UTF-8 (the caller has checked it).
std::u32string DecodeUtf8(std::string_view bytes);

}  // namespace TextDecoding
