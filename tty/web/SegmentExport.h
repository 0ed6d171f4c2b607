// SegmentExport: a film as a folder that the web player plays in segments, so a browser fetches
// only the part around the position however long the film.
//
// The folder holds index.json (version 1: the duration, the terminal's cols, rows and theme, the
// markers, and each segment's start and URL), one JSON file a segment (a snapshot: cols, rows
// and init, the bytes that bring a blank terminal to the segment's first picture; then its
// events, at absolute times), index.html, the player's files and their notices. The player's
// rules are kept: the first segment starts at 0, starts strictly increase and stay below the
// duration, a later segment's first event is at its start exactly (a full redraw, the same
// bytes as its init, so playing on across the start and seeking to it show the same picture),
// and the last event is at the duration exactly (an empty one at the end of the last frame).
// The idle limit is already in the film's times. A segment closes once it holds
// kSegmentOutputBytes of output, at the next frame that starts later than its last event: the
// keyframe interval of our recordings, small enough that a seek fetches a few hundred KiB and
// the player parses it at once, large enough that a 1 GB film is a few thousand files.
// Written as OutputFolder.h says.
#pragma once

#include "PageExport.h"

#include <cstddef>

namespace tty::web {

inline constexpr std::size_t kSegmentOutputBytes = 256 * 1024;

struct FolderOptions {
    WebOptions web;  // web.convert.output is the folder
    std::size_t segmentBytes = kSegmentOutputBytes;
};

ConvertResult ExportFolder(film::Film& film, const FolderOptions& options, const PlayerBundle& bundle);

}  // namespace tty::web
