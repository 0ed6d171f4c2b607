/*
 * Chooses the frame an exported page shows before it plays. PosterFrame picks it by time, or by
 * scanning for the first frame that ShowsAnything accepts. PosterOption renders that frame as a
 * full redraw behind a data URL prefix.
 */
#include "Poster.h"

#include <algorithm>

namespace tty::web {

bool ShowsAnything(const film::Picture& picture) {
    for (const std::vector<film::Cell>& row : picture.rows) {
        for (const film::Cell& cell : row) {
            // Cells of width 0 and invisible cells draw nothing, so they are skipped.
            if (cell.width == 0 || (cell.style.attributes & film::kInvisible)) continue;
            if (cell.text != " " || cell.style.background.kind != film::Color::Kind::standard) return true;
        }
    }
    return false;
}

std::uint64_t PosterFrame(film::Film& film, const FilmGeometry& geometry, const ConvertOptions& options,
                          std::optional<std::uint64_t> requestedUs) {
    const FrameEvents events(film, geometry, options);
    const std::uint64_t frames = events.Frames();
    if (requestedUs) {
        std::uint64_t chosen = 0;
        std::uint64_t atUs = events.StartUs(0);
        for (std::uint64_t k = 1; k < frames; ++k) {
            // Starts are clamped so they never go back, and the last frame whose clamped start is
            // at or before requestedUs wins. For example, starts 0, 500, 300 and 900 with 600
            // requested clamp to 0, 500, 500 and 900, so frame 2 is chosen.
            atUs = std::max(atUs, events.StartUs(k));
            if (atUs > *requestedUs) break;
            chosen = k;
        }
        return chosen;
    }
    for (std::uint64_t k = 0; k < frames && k < kMostPosterScanFrames; ++k) {
        // Past kMostPosterScanBytes of output before frame k, the scan gives up and frame 0 is
        // used.
        if (film.PlayedBefore(k) > kMostPosterScanBytes) break;
        if (ShowsAnything(film.PictureAt(k))) return k;
    }
    return 0;
}

std::string PosterOption(film::Film& film, const FilmGeometry& geometry, const ConvertOptions& options,
                         std::uint64_t k) {
    FrameEvents events(film, geometry, options);
    return "data:text/plain," + events.Render(k, true).bytes;
}

}  // namespace tty::web
