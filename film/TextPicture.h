// TextPicture: what a text film's bytes show, by the chosen encoding: the one place where the
// text formats' lines and titles become characters and pictures.
//
// automatic: UTF-8 where the line is valid UTF-8, else Windows-1252 (as the window shows it);
// utf-8: invalid bytes show as U+FFFD; cp1252; cp437, where 0x01-0x1F and 0x7F show as their
// CP437 glyphs. A tab moves to the next multiple of 8 columns (in cp437 it is a glyph). Other
// controls show as a space. The readers have already cut each line at kMaxLineBytes.
#pragma once

#include "Picture.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace film {

enum class Encoding { automatic, utf8, cp1252, cp437 };
std::optional<Encoding> ParseEncoding(std::string_view name);

// The characters of one line, tabs laid out; controls are left in (a picture shows them as spaces).
std::u32string DecodeLine(std::string_view bytes, Encoding encoding);
// A frame's lines as a picture of default-style cells.
Picture PictureOfLines(const std::vector<std::string>& lines, Encoding encoding);
// A film's title as UTF-8 text for the status line, controls as spaces.
std::string DecodeTitle(std::string_view bytes, Encoding encoding);

// The character a CP437 byte stands for (0x00 stays 0, a control).
char32_t Cp437ToUnicode(unsigned char byte);

}  // namespace film
