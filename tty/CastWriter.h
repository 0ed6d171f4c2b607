// CastWriter: writes any film as an asciicast recording (v2, or v3), at the film's own size.
//
// Each frame becomes one output event at its start time: the bytes our Screen writes to bring a
// terminal from the previous frame to this one, the first from a blank terminal (the cursor
// hidden, then the screen's full redraw), in 24-bit colour. A frame the same as the one before
// gives an empty event, so the recording keeps the film's frames one for one. The title goes in
// the header. The file is written as the converter to our format writes its own (OutputFile.h).
#pragma once

#include "Converter.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tty {

// The largest size written; a film wider or taller is cut there.
inline constexpr int kMaxCastCols = 1000;
inline constexpr int kMaxCastRows = 1000;

ConvertResult WriteCast(film::Film& film, const ConvertOptions& options);

// Appends bytes to out as a JSON string, quotes included: quote, backslash, controls and DEL
// escaped, valid UTF-8 kept (U+2028 and U+2029 escaped), each byte of invalid UTF-8 as U+FFFD.
void AppendJsonString(std::string& out, std::string_view bytes);

// Appends a time in microseconds as seconds with six decimals, as asciicast writes it: the same
// time always gives the same text, so times written twice compare equal once parsed.
void AppendTime(std::string& out, std::uint64_t us);

// True when path names an asciicast output by its ending (".cast").
bool IsCastPath(std::string_view path);

}  // namespace tty
