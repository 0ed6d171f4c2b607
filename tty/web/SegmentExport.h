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
//
// A recording is exported in runs of frames of about kRunBytes of its output each, every run
// opening a segment of its own on its first picture. With several processors the runs are drawn
// side by side: this process plays the recording on, without drawing, to each run's first frame
// and forks a process that exports the run from there (ForkedJobs), while it plays on to the
// next. Playing is what cannot be shared out (each picture follows from the one before), and
// drawing and writing cost more than it does, so the export takes about as long as playing
// the recording once. The folder is the same, byte for byte, however many processes wrote it.
#pragma once

#include "PageExport.h"

#include <cstddef>
#include <cstdint>

namespace tty::web {

inline constexpr std::size_t kSegmentOutputBytes = 256 * 1024;
// A run costs a fork and a segment that may be short: 2 MiB keeps them to a few hundred for a
// 1 GB recording (a tenth of its segments), and the last run, drawn once the recording is played,
// a fraction of a second.
inline constexpr std::uint64_t kRunBytes = 2u * 1024 * 1024;
inline constexpr std::size_t kMostProcesses = 16;

struct FolderOptions {
    WebOptions web;  // web.convert.output is the folder
    std::size_t segmentBytes = kSegmentOutputBytes;
    std::uint64_t runBytes = kRunBytes;
    // The runs exported at once, each by a forked process. 0: one a processor, less the one
    // that plays ahead, and at least 2 (at most kMostProcesses); 1: one after another, here.
    std::size_t processes = 0;
};

ConvertResult ExportFolder(film::Film& film, const FolderOptions& options, const PlayerBundle& bundle);

}  // namespace tty::web
