// KeyActions: what each key does to a playback, the same for the local player and every viewer
// of the server. Keys that move the film act on the playback given; the rest (leave, stop the
// program, the help) are told to the caller, whose they are.
#pragma once

#include "KeyDecoder.h"
#include "Playback.h"

namespace tty {

enum class KeyOutcome {
    none,          // handled here, or nothing to do
    quit,          // q, Esc, Ctrl-C: leave
    suspend,       // Ctrl-Z: the local player stops, a viewer does nothing
    toggleStatus,  // s: hide or show the status line
    // Up, Down, Page Up, Page Down while paused or finished: scroll a picture taller than the
    // terminal (the caller's view), a row or a page.
    scrollUp,
    scrollDown,
    pageUp,
    pageDown,
};

// Acts on key: the playback's commands, and the help (any key but those that leave or stop
// closes it, and does nothing else).
KeyOutcome ActOnKey(const Key& key, Playback& playback, bool& help, Playback::Clock::time_point now);

}  // namespace tty
