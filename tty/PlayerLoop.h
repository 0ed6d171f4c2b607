// PlayerLoop: zentrope-tty's event loop: the terminal, the keys, the film's clock and the index.
//
// One thread. poll() waits on the terminal's input and the signals' self-pipe until the next
// frame, the next tenth of a second on the status line, or the Esc timeout. While the index is
// incomplete the loop reads one slice of the film between two waits, so a frame or a key never
// waits for more than one slice.
#pragma once

#include "Film.h"
#include "Options.h"
#include "Playback.h"
#include "View.h"

namespace tty {

// The status line's facts for the frame playback shows, before any message.
StatusInfo PlaybackStatus(const film::Film& film, const Playback& playback, const std::string& title);

// Plays film on the terminal of inFd/outFd; the exit code.
int RunPlayer(film::Film& film, const Options& options, int inFd, int outFd);

}  // namespace tty
