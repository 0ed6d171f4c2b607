// ViewerPlayback: one viewer's own run through the film: its position, its clock and its speed. It
// starts at the first frame, follows each frame's duration scaled by the speed, and after the
// last frame holds it kEndHold before saying the film has ended (or starts again with loop).
// Pure logic over a clock passed in, so it is tested without sockets or sleeps.
#pragma once

#include "ServedFilm.h"

#include <chrono>
#include <cstddef>
#include <string_view>

namespace zentrope::server {

class ViewerPlayback {
public:
    using Clock = std::chrono::steady_clock;
    enum class Command { PauseOrPlay, Back, Forward, Faster, Slower };
    static constexpr std::chrono::seconds kEndHold{3};

    ViewerPlayback(Film& film, bool loop, Clock::time_point start);

    // Moves the position to where the film is at `now`.
    void advance(Clock::time_point now);
    void command(Command command, Clock::time_point now);

    std::size_t position() const { return m_position; }
    bool paused() const { return m_paused; }
    bool loop() const { return m_loop; }
    bool ended() const { return m_ended; }
    std::string_view speedText() const;
    // When the position changes next if nothing is pressed; time_point::max() while paused.
    Clock::time_point nextChange() const;

private:
    Clock::duration scaled(std::chrono::microseconds filmTime) const;
    Clock::duration frameDuration(std::size_t k) const;

    Film& m_film;
    bool m_loop;
    std::size_t m_position = 0;
    Clock::time_point m_frameEnd;   // while playing: when the frame on screen ends
    Clock::duration m_remaining{};  // while paused: what was left of it
    bool m_paused = false;
    bool m_holding = false;  // the last frame's own time is over; kEndHold runs
    bool m_ended = false;
    int m_speedIndex;
};

}  // namespace zentrope::server
