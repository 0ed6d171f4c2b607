// PlayerLoop: zentrope-tty's event loop: the terminal, the keys, the film's clock and the index.
//
// One thread, on the event loop the server uses too: the terminal's input, the signals (a
// signalfd), and one timer for the next frame, the next tenth of a second on the status line, or
// the Esc timeout. While the index is incomplete the loop reads one slice of the film between
// two turns, so a frame or a key never waits for more than one slice.
#pragma once

#include "Film.h"
#include "Options.h"
#include "Playback.h"
#include "View.h"

#include <string>

namespace tty {

// The status line's facts for the frame playback shows, before any message.
StatusInfo PlaybackStatus(const film::Film& film, const Playback& playback, const std::string& title);

// Plays film on the terminal of inFd/outFd; the exit code. A film that cannot go on (a frame
// that cannot be read, or the end of the frames the index could find before a problem) ends
// the playing with 1, and failure says why, to be told once the terminal is given back.
int RunPlayer(film::Film& film, const Options& options, int inFd, int outFd, std::string& failure);

}  // namespace tty
