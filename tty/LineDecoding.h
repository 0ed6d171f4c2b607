// LineDecoding: the characters a film line shows in the terminal, by the chosen encoding.
//
// automatic: UTF-8 where the line is valid UTF-8, else Windows-1252 (as the window shows it);
// utf-8: invalid bytes show as U+FFFD; cp1252; cp437, where 0x01-0x1F and 0x7F show as their
// CP437 glyphs. A tab moves to the next multiple of 8 columns (in cp437 it is a glyph). Controls
// are left in: the screen shows them as spaces.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tty {

enum class Encoding { automatic, utf8, cp1252, cp437 };
// The name of an encoding, in any case.
std::optional<Encoding> ParseEncoding(std::string_view name);

std::u32string DecodeForScreen(std::string_view bytes, Encoding encoding);

// The character a CP437 byte stands for (0x00 stays 0, a control).
char32_t Cp437ToUnicode(unsigned char byte);

}  // namespace tty
