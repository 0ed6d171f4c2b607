// Playback: where the film stands and how it moves: the current frame, the film's clock, pause,
// speed, loop, and jumps that wait for the index. No terminal here: the event loop feeds it the
// time and the commands, and asks which frame to show and when the next one is due.
#pragma once

#include "Film.h"

#include <chrono>
#include <optional>

namespace tty {

class Playback {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kSpeedSteps = 6;  // x1/4, x1/2, x1, x2, x4, x8

    // delayUs: the duration of each frame when the film has none of its own, or when it is
    // given to replace them (overrideDurations).
    Playback(film::Film& film, std::uint64_t delayUs, bool overrideDurations, double speed, bool loop);

    // --- commands ------------------------------------------------------------------------------
    void TogglePause(Clock::time_point now);
    void StepForward(Clock::time_point now);  // pauses
    void StepBack(Clock::time_point now);     // pauses
    void JumpHome(Clock::time_point now);
    void JumpEnd(Clock::time_point now);               // waits for the index when it is not complete
    void JumpTenth(int tenth, Clock::time_point now);  // 0..9: that tenth of the frames
    void Faster();
    void Slower();
    void ToggleLoop() { m_bLoop = !m_bLoop; }
    // The clock holds while the program is stopped (Ctrl-Z), then goes on from where it was.
    void Hold(Clock::time_point now);
    void Resume(Clock::time_point now);

    // Moves the film on to now: frames due are passed, a pending jump lands once the index
    // allows. Returns true when the frame shown changed.
    bool Advance(Clock::time_point now);
    // When Advance next has something to do (nullopt: nothing until a command).
    std::optional<Clock::time_point> NextDue() const;

    // --- what is shown -------------------------------------------------------------------------
    std::uint64_t Frame() const { return m_nFrame; }
    bool Paused() const { return m_bPaused; }
    bool Loop() const { return m_bLoop; }
    bool Finished() const { return m_bFinished; }  // the end was reached without loop
    double Speed() const { return m_speed; }
    bool JumpPending() const { return m_pendingTenth.has_value() || m_bPendingEnd; }
    bool WaitingForIndex() const;  // playing, at the last frame known, more to come
    // Film time of the current position and of the whole film (nullopt while not all known).
    std::uint64_t ElapsedUs() const { return m_nFilmUs; }
    std::optional<std::uint64_t> TotalUs() const;

private:
    film::FrameTime TimeOf(std::uint64_t k) const;
    void Seek(std::uint64_t k, Clock::time_point now);
    void Sync(Clock::time_point now);  // brings m_nFilmUs to now
    bool TryPendingJump(Clock::time_point now);

    film::Film& m_film;
    std::uint64_t m_nDelayUs;
    bool m_bOverride;
    double m_speed;
    bool m_bLoop;
    bool m_bPaused = false;
    bool m_bFinished = false;
    bool m_bHeld = false;
    std::uint64_t m_nFrame = 0;
    std::uint64_t m_nFilmUs = 0;  // the film's clock
    Clock::time_point m_synced{};
    std::optional<int> m_pendingTenth;
    bool m_bPendingEnd = false;
};

// The speed shown in the status line: "x1/4", "x1", "x1.5", "x8".
std::string SpeedLabel(double speed);

}  // namespace tty
