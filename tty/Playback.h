// Playback: where the film stands and how it moves: the current frame, the film's clock, pause,
// speed, loop, and jumps that wait for the index. No terminal here: the event loop feeds it the
// time and the commands, and asks which frame to show and when the next one is due.
//
// The local player and every viewer of the server each run one; what a viewer does otherwise
// (it holds the last frame a while before the end, its status clock shows the frame's start,
// it goes on from where it stood after a stall) are settings.
#pragma once

#include "Film.h"

#include <chrono>
#include <optional>
#include <string>

namespace tty {

struct PlaybackSettings {
    // The duration of each frame when the film has none of its own (30 ms unless --delay), or
    // when it is given to replace them (overrideDurations).
    std::uint64_t delayUs = 30000;
    bool overrideDurations = false;
    double speed = 1.0;
    bool loop = false;
    // Without loop, the last frame stays this long (real time) after its own duration before
    // the playback is finished.
    std::chrono::microseconds endHold{0};
    // ElapsedUs() is the shown frame's start rather than the running clock.
    bool clockAtFrameStart = false;
    // A playback this late for its next frame (its process was stopped, the machine stalled)
    // goes on from that frame instead of skipping the time it lost.
    std::optional<std::chrono::microseconds> maxLateness;
    // The most output one Advance plays toward a frame the film cannot read at once (a long
    // frame of a recording), so that keys, signals and other viewers are served between slices.
    std::size_t playAheadBytes = 128 * 1024;
};

class Playback {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kSpeedSteps = 6;  // x1/4, x1/2, x1, x2, x4, x8
    // A film whose frames all last zero plays this long a frame, so that looping it cannot spin.
    static constexpr std::uint64_t kZeroFilmFrameUs = 1000;

    // Starts at the first frame, its clock running from start.
    Playback(film::Film& film, const PlaybackSettings& settings, Clock::time_point start);

    // --- commands ------------------------------------------------------------------------------
    void TogglePause(Clock::time_point now);
    void StepForward(Clock::time_point now);  // pauses
    void StepBack(Clock::time_point now);     // pauses
    void JumpHome(Clock::time_point now);
    void JumpEnd(Clock::time_point now);               // waits for the index when it is not complete
    void JumpTenth(int tenth, Clock::time_point now);  // 0..9: that tenth of the frames
    // Frame k, or the last one known when k is not (yet); pause and speed stay as they are. Like
    // any jump, it waits for a frame the film cannot read at once.
    void JumpTo(std::uint64_t k, Clock::time_point now);
    // The chapter before the frame shown, or the next one (a recording's markers); nothing when
    // there is none that way.
    void PreviousChapter(Clock::time_point now);
    void NextChapter(Clock::time_point now);
    void Faster(Clock::time_point now);
    void Slower(Clock::time_point now);
    void ToggleLoop() { m_bLoop = !m_bLoop; }
    // The clock holds while the program is stopped (Ctrl-Z), then goes on from where it was.
    void Hold(Clock::time_point now);
    void Resume(Clock::time_point now);

    // Moves the film on to now: frames due are passed, a pending jump lands once the index
    // allows. A time earlier than one already seen changes nothing. Returns true when the frame
    // shown changed.
    bool Advance(Clock::time_point now);
    // When Advance next has something to do (nullopt: nothing until a command, or until the
    // index finds more frames).
    std::optional<Clock::time_point> NextDue() const;

    // --- what is shown -------------------------------------------------------------------------
    std::uint64_t Frame() const { return m_nFrame; }
    bool Paused() const { return m_bPaused; }
    bool Loop() const { return m_bLoop; }
    bool Finished() const { return m_bFinished; }  // the end was reached without loop
    double Speed() const { return m_speed; }
    // A jump waits for the index (a tenth, the end), or for the film to be ready to read its
    // frame at once (a recording's keyframes built near enough); meanwhile the frame shown stays.
    bool JumpPending() const {
        return m_pendingTenth.has_value() || m_bPendingEnd || m_pendingFrame.has_value();
    }
    std::optional<std::uint64_t> PendingFrame() const { return m_pendingFrame; }
    // Playing in order, the next frame (or the first) cannot be read at once yet: the clock
    // holds on the frame shown while the film plays ahead to it, a slice at each Advance.
    std::optional<std::uint64_t> WaitedFrame() const { return Waiting() ? m_waitedFrame : std::nullopt; }
    bool WaitingForIndex() const;  // playing, at the last frame known, more to come
    // Film time of the status line (the running clock, or the frame's start) and of the whole
    // film (nullopt while not all known).
    std::uint64_t ElapsedUs() const;
    std::optional<std::uint64_t> TotalUs() const;

private:
    film::FrameTime TimeOf(std::uint64_t k) const;
    bool ZeroLengthFilm() const;
    void Seek(std::uint64_t k, Clock::time_point now);
    // Goes to k now when the film reads it at once, else once it does; drops any other jump.
    void Land(std::uint64_t k, Clock::time_point now);
    // The frame the last command went to: the one waited for, else the one shown.
    std::uint64_t Target() const { return m_pendingFrame.value_or(m_nFrame); }
    void Sync(Clock::time_point now);  // brings the clocks to now
    bool TryPendingJump(Clock::time_point now);
    // Advance without playing ahead: jumps and waits that can land, the clock, the frames due.
    bool MoveOn(Clock::time_point now);
    // Whether the clock holds for the frame waited for in order, which the film cannot read yet.
    bool Waiting() const;
    // Goes to the frame waited for once the film reads it at once.
    bool TryWaitedFrame();
    void SetSpeed(double speed, Clock::time_point now);

    film::Film& m_film;
    PlaybackSettings m_settings;
    bool m_bOverride;
    double m_speed;
    bool m_bLoop;
    bool m_bPaused = false;
    bool m_bFinished = false;
    bool m_bHeld = false;
    bool m_bAtEnd = false;  // past the last frame's own time: the end hold runs
    std::uint64_t m_nFrame = 0;
    std::uint64_t m_nFilmUs = 0;  // the film's clock
    std::uint64_t m_nHoldUs = 0;  // real time of the end hold so far
    Clock::time_point m_synced;
    std::optional<int> m_pendingTenth;
    bool m_bPendingEnd = false;
    std::optional<std::uint64_t> m_pendingFrame;
    // The frame the clock waits for; the first frame until the film can read it.
    std::optional<std::uint64_t> m_waitedFrame = 0;
    bool m_bPlayedAhead = false;  // the last Advance played a slice toward a frame
};

// The speed shown in the status line: "x1/4", "x1", "x1.5", "x8".
std::string SpeedLabel(double speed);

}  // namespace tty
