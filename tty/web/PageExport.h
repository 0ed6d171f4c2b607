// PageExport: a film as one self-contained HTML page that plays it in the web player, from disk
// (file://) or any web host.
//
// The page holds the player's script and style inline, its licence notices, and the film as an
// asciicast v3 recording, gzip-compressed and base64-encoded, which the page unpacks with the
// browser's DecompressionStream. The terminal is the film's size; the page is titled with the
// film's title (HTML-escaped) and plays at --speed, looping with --loop; the idle limit is
// already in the film's times. Until it is started it shows a frame of the film (Poster.h).
// Every text that goes into a script is made script-safe. A film whose asciicast would pass
// kMaxPageCastBytes is refused (the browser would hold all of it): the segmented export
// (SegmentExport.h) is for those. Written as the converter writes its output (OutputFile.h).
#pragma once

#include "Converter.h"
#include "FrameEvents.h"
#include "PlayerBundle.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tty::web {

inline constexpr std::uint64_t kMaxPageCastBytes = 256ull << 20;

struct WebOptions {
    ConvertOptions convert;  // output, force, delay
    bool loop = false;
    double speed = 1.0;
    // Until it is started the page shows the frame at posterUs into the film, or without it
    // the first that is not blank (Poster.h); autoplay starts it at once.
    std::optional<std::uint64_t> posterUs;
    bool autoplay = false;
    std::uint64_t maxCastBytes = kMaxPageCastBytes;  // the most asciicast a page holds
};

ConvertResult ExportPage(film::Film& film, const WebOptions& options, const PlayerBundle& bundle);

// The film as an asciicast v3 recording for the web player, in pieces to write: a header with
// size, title and theme, one output event a frame, markers, and an empty event at the end of
// the last frame so that it lasts. write returns false to stop (then so does this).
bool WriteWebCast(film::Film& film, const FilmGeometry& geometry, const ConvertOptions& options,
                  const std::function<bool(std::string_view)>& write);

// A recording's theme as asciicast writes it ({"fg", "bg", "palette"}), or "" for none.
std::string ThemeJson(const film::Film& film);

// The web player's options for a film of that size, as a JSON object: with autoplay it starts at
// once, else it shows the poster (Poster.h) until it is started.
std::string PlayerOptionsJson(const FilmGeometry& geometry, const WebOptions& options,
                              std::string_view poster);

// The poster option for a film that is to be written at that size; "" with autoplay.
std::string PagePoster(film::Film& film, const FilmGeometry& geometry, const WebOptions& options);

}  // namespace tty::web
