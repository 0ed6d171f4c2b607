// AsciicastReader: the RecordingReaders of asciicast recordings, versions 1, 2 and 3.
//
// v2 and v3 are a JSON header line, then one JSON array a line, [time, code, data]: v2's time is
// seconds since the start, v3's the interval since the previous event; v3 has the size and theme
// under "term", comment lines starting with '#' and an "x" event with the exit status. v1 is one
// JSON document whose "stdout" is a list of [delay, data]. Codes: "o" output, "m" marker, "r"
// resize ("COLSxROWS"); "i" input and unknown codes are skipped (their intervals still count).
//
// Any value may be null or of another type: a header field that is, is ignored; an event line
// that is not [number, string, ...] is skipped, and so is a line that is not JSON; a last line cut
// short is the end. Only a read error is a problem. What JSON writers put where a number belongs
// (NaN, Infinity, a number past a double's range such as 1e400) keeps its event at the time before,
// and a v2 or v3 line's bytes that are not UTF-8 become U+FFFD; both are said once (Warning()).
// Lines are read through a StreamWindow and parsed in place (simdjson), so a recording of any
// length is read in flat memory; one line may be up to kMaxCastLineBytes. v1 is read whole, so it
// is refused past kMaxCastV1Bytes.
#pragma once

#include "ByteStream.h"
#include "Recording.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace film {

inline constexpr std::size_t kMaxCastLineBytes = 64u << 20;
inline constexpr std::uint64_t kMaxCastV1Bytes = 64u << 20;

// The version (1, 2 or 3) when the first bytes of a stream are an asciicast header, else nullopt.
std::optional<int> ProbeAsciicast(std::string_view head);

// A reader over stream, its header read; nullptr with error when the stream is not asciicast.
std::unique_ptr<RecordingReader> OpenAsciicast(std::unique_ptr<ByteStream> stream, std::string& error);

}  // namespace film
