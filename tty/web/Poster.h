// Poster: the frame an exported page shows until it is started, as the web player's poster
// option: "data:text/plain," and the bytes that bring a blank terminal to the frame (our
// screen's full redraw of it).
//
// The player's other form, "npt:" and a time, plays the film to that time at load, and then
// resets the terminal on the first seek without playing again from the start, so a seek within
// the same stretch of the film draws the frames' changes on a blank screen. The text form is
// drawn without loading the film; starting or seeking clears it and plays from the start.
#pragma once

#include "FrameEvents.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tty::web {

// How far the first frame that is not blank is looked for: past this much of a recording's
// output, or this many frames, the page shows frame 0 (a film blank that long is read once
// more for nothing).
inline constexpr std::uint64_t kMostPosterScanBytes = 64ull << 20;
inline constexpr std::uint64_t kMostPosterScanFrames = 100'000;

// Whether a picture shows anything: a character other than a space, or a space in a colour. A
// reversed space is not enough: it is how a recording's cursor is drawn on a blank screen.
bool ShowsAnything(const film::Picture& picture);

// The poster: the frame on the screen at requestedUs on the page's clock (the frames' starts
// as FrameEvents writes them, never before the one before), or without one the first frame
// that is not blank (frame 0 if none is).
std::uint64_t PosterFrame(film::Film& film, const FilmGeometry& geometry, const ConvertOptions& options,
                          std::optional<std::uint64_t> requestedUs);

// The player's poster option for frame k.
std::string PosterOption(film::Film& film, const FilmGeometry& geometry, const ConvertOptions& options,
                         std::uint64_t k);

}  // namespace tty::web
