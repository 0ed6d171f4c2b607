#include "Playback.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tty {

namespace {

constexpr std::array<double, Playback::kSpeedSteps> kSpeeds = {0.25, 0.5, 1, 2, 4, 8};

std::uint64_t ToUs(Playback::Clock::duration d) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    return us > 0 ? static_cast<std::uint64_t>(us) : 0;
}

}  // namespace

std::string SpeedLabel(double speed) {
    if (speed == 0.25) return "x1/4";
    if (speed == 0.5) return "x1/2";
    char text[32];
    std::snprintf(text, sizeof text, "x%g", speed);
    return text;
}

Playback::Playback(film::Film& film, const PlaybackSettings& settings, Clock::time_point start)
    : m_film(film),
      m_settings(settings),
      m_bOverride(settings.overrideDurations || !film.HasDurations()),
      m_speed(std::clamp(settings.speed, 0.25, 8.0)),
      m_bLoop(settings.loop),
      m_synced(start) {
    m_settings.delayUs = std::max<std::uint64_t>(settings.delayUs, 1);
}

bool Playback::ZeroLengthFilm() const {
    if (m_bOverride || !m_film.AllKnown() || m_film.FramesKnown() == 0) return false;
    const film::FrameTime last = m_film.TimeOf(m_film.FramesKnown() - 1);
    return last.startUs + last.durationUs == 0;
}

film::FrameTime Playback::TimeOf(std::uint64_t k) const {
    if (m_bOverride) return {k * m_settings.delayUs, m_settings.delayUs};
    if (ZeroLengthFilm()) return {k * kZeroFilmFrameUs, kZeroFilmFrameUs};
    return m_film.TimeOf(k);
}

std::uint64_t Playback::ElapsedUs() const {
    if (m_settings.clockAtFrameStart && m_nFrame < m_film.FramesKnown()) return TimeOf(m_nFrame).startUs;
    return m_nFilmUs;
}

std::optional<std::uint64_t> Playback::TotalUs() const {
    if (!m_film.AllKnown() || m_film.FramesKnown() == 0) return std::nullopt;
    const film::FrameTime last = TimeOf(m_film.FramesKnown() - 1);
    return last.startUs + last.durationUs;
}

void Playback::Sync(Clock::time_point now) {
    // A time read before a stop (or any older one) must not wind the clock back to run the
    // stopped time again later.
    if (now <= m_synced) return;
    if (!m_bPaused && !m_bHeld && !m_bFinished && !Waiting()) {
        const std::uint64_t realUs = ToUs(now - m_synced);
        if (m_bAtEnd) {
            m_nHoldUs += realUs;  // the end hold is real time, whatever the speed
        } else {
            m_nFilmUs += static_cast<std::uint64_t>(std::llround(static_cast<double>(realUs) * m_speed));
        }
    }
    m_synced = now;
}

void Playback::Seek(std::uint64_t k, Clock::time_point now) {
    Sync(now);
    m_nFrame = k;
    m_nFilmUs = TimeOf(k).startUs;
    // A frame sought is read at once (a jump lands so); the start again may have to wait.
    m_waitedFrame.reset();
    if (!m_film.ReadsAtOnce(k)) m_waitedFrame = k;
    m_bFinished = false;
    m_bAtEnd = false;
    m_nHoldUs = 0;
}

void Playback::TogglePause(Clock::time_point now) {
    Sync(now);
    if (m_bFinished) {  // play again from the start
        Seek(0, now);
        m_bPaused = false;
        return;
    }
    m_bPaused = !m_bPaused;
}

void Playback::Land(std::uint64_t k, Clock::time_point now) {
    m_pendingTenth.reset();
    m_bPendingEnd = false;
    m_pendingFrame.reset();
    if (m_film.ReadsAtOnce(k)) {
        Seek(k, now);
    } else {
        m_pendingFrame = k;
    }
}

void Playback::StepForward(Clock::time_point now) {
    Sync(now);
    m_bPaused = true;
    const std::uint64_t from = Target();
    if (from + 1 < m_film.FramesKnown()) {
        Land(from + 1, now);
    } else {
        m_pendingTenth.reset();
        m_bPendingEnd = false;
        if (m_bAtEnd) Seek(m_nFrame, now);  // the end hold starts again once played
    }
}

void Playback::StepBack(Clock::time_point now) {
    Sync(now);
    m_bPaused = true;
    const std::uint64_t from = Target();
    if (from > 0) {
        Land(from - 1, now);
    } else {
        m_pendingTenth.reset();
        m_bPendingEnd = false;
    }
}

void Playback::PreviousChapter(Clock::time_point now) {
    const std::vector<film::Chapter>& chapters = m_film.Chapters();
    for (auto it = chapters.rbegin(); it != chapters.rend(); ++it) {
        if (it->frame < Target() && it->frame < m_film.FramesKnown()) {
            Land(it->frame, now);
            return;
        }
    }
}

void Playback::NextChapter(Clock::time_point now) {
    for (const film::Chapter& chapter : m_film.Chapters()) {
        if (chapter.frame > Target() && chapter.frame < m_film.FramesKnown()) {
            Land(chapter.frame, now);
            return;
        }
    }
}

void Playback::JumpHome(Clock::time_point now) {
    Land(0, now);
}

void Playback::JumpEnd(Clock::time_point now) {
    m_pendingTenth.reset();
    m_pendingFrame.reset();
    m_bPendingEnd = true;
    TryPendingJump(now);
}

void Playback::JumpTenth(int tenth, Clock::time_point now) {
    m_bPendingEnd = false;
    m_pendingFrame.reset();
    m_pendingTenth = std::clamp(tenth, 0, 9);
    TryPendingJump(now);
}

void Playback::JumpTo(std::uint64_t k, Clock::time_point now) {
    const std::uint64_t n = m_film.FramesKnown();
    if (n == 0) return;
    Land(std::min(k, n - 1), now);
}

bool Playback::TryPendingJump(Clock::time_point now) {
    const std::uint64_t before = m_nFrame;
    if ((m_pendingTenth || m_bPendingEnd) && m_film.AllKnown()) {
        const std::uint64_t n = m_film.FramesKnown();
        const std::uint64_t target =
            m_bPendingEnd ? n - 1 : static_cast<std::uint64_t>(*m_pendingTenth) * n / 10;
        Land(std::min(target, n - 1), now);
    } else if (m_pendingFrame && m_film.ReadsAtOnce(*m_pendingFrame)) {
        const std::uint64_t k = *m_pendingFrame;
        m_pendingFrame.reset();
        Seek(k, now);
    } else {
        return false;
    }
    return m_nFrame != before;
}

void Playback::SetSpeed(double speed, Clock::time_point now) {
    Sync(now);  // the time so far ran at the old speed
    m_speed = speed;
}

void Playback::Faster(Clock::time_point now) {
    const auto next = std::upper_bound(kSpeeds.begin(), kSpeeds.end(), m_speed);
    if (next != kSpeeds.end()) SetSpeed(*next, now);
}

void Playback::Slower(Clock::time_point now) {
    auto below = std::lower_bound(kSpeeds.begin(), kSpeeds.end(), m_speed);
    if (below != kSpeeds.begin()) SetSpeed(*--below, now);
}

void Playback::Hold(Clock::time_point now) {
    Sync(now);
    m_bHeld = true;
}

void Playback::Resume(Clock::time_point now) {
    Sync(now);
    m_bHeld = false;
}

bool Playback::WaitingForIndex() const {
    return !m_bPaused && !m_film.AllKnown() && m_nFrame + 1 >= m_film.FramesKnown();
}

bool Playback::Waiting() const {
    return m_waitedFrame && !(*m_waitedFrame < m_film.FramesKnown() && m_film.ReadsAtOnce(*m_waitedFrame));
}

bool Playback::TryWaitedFrame() {
    if (!m_waitedFrame || Waiting()) return false;
    const std::uint64_t k = *m_waitedFrame;
    m_waitedFrame.reset();
    if (k == m_nFrame) return false;  // the first frame, or one sought: the clock held at its start
    // The next frame in order, or the first again: the clock held at the end of the one shown.
    m_nFrame = k;
    m_nFilmUs = TimeOf(k).startUs;
    m_bAtEnd = false;
    m_nHoldUs = 0;
    return true;
}

bool Playback::Advance(Clock::time_point now) {
    bool changed = MoveOn(now);
    // A slice toward the frame waited for, a jump's or the next one in order: it lands at once
    // when the slice made it readable, and else the next slice is due at once.
    const std::optional<std::uint64_t> ahead = m_pendingFrame ? m_pendingFrame : WaitedFrame();
    m_bPlayedAhead = ahead && *ahead < m_film.FramesKnown() && m_film.PlayAhead(*ahead, m_settings.playAheadBytes);
    if (m_bPlayedAhead) {
        if (TryPendingJump(now)) changed = true;
        if (TryWaitedFrame()) changed = true;
    }
    return changed;
}

bool Playback::MoveOn(Clock::time_point now) {
    bool changed = TryPendingJump(now);
    if (TryWaitedFrame()) changed = true;
    if (m_settings.maxLateness && now > m_synced) {
        const std::optional<Clock::time_point> due = NextDue();
        if (due && now - *due > *m_settings.maxLateness) {
            // Go on from the frame that was due, as if it had been reached just now.
            if (m_bAtEnd) {
                m_nHoldUs = static_cast<std::uint64_t>(m_settings.endHold.count());
            } else {
                const film::FrameTime t = TimeOf(m_nFrame);
                m_nFilmUs = std::max(m_nFilmUs, t.startUs + t.durationUs);
            }
            m_synced = now;
        }
    }
    Sync(now);
    if (m_bPaused || m_bFinished || m_bHeld || m_film.FramesKnown() == 0 || Waiting()) return changed;
    for (;;) {
        if (m_bAtEnd) {
            if (m_nHoldUs >= static_cast<std::uint64_t>(m_settings.endHold.count())) m_bFinished = true;
            break;
        }
        const film::FrameTime t = TimeOf(m_nFrame);
        const std::uint64_t end = t.startUs + t.durationUs;
        if (m_nFilmUs < end) break;
        if (m_nFrame + 1 < m_film.FramesKnown()) {
            if (!m_film.ReadsAtOnce(m_nFrame + 1)) {
                // A long frame: the clock holds here while the film plays ahead to it.
                m_waitedFrame = m_nFrame + 1;
                m_nFilmUs = end;
                break;
            }
            ++m_nFrame;
            changed = true;
            continue;
        }
        if (!m_film.AllKnown()) {
            m_nFilmUs = end;  // the clock waits for the index
            break;
        }
        // A film whose index stopped on a problem cannot go round: it ends there.
        if (m_bLoop && end > 0 && m_film.IndexProblem().empty()) {
            if (!m_film.ReadsAtOnce(0)) {
                m_waitedFrame = 0;
                m_nFilmUs = end;
                break;
            }
            m_nFrame = 0;
            m_nFilmUs = (m_nFilmUs - end) % end;
            changed = true;
            continue;
        }
        // The end: the last frame stays for the hold, which starts where its time ran out.
        m_bAtEnd = true;
        m_nHoldUs = static_cast<std::uint64_t>(static_cast<double>(m_nFilmUs - end) / m_speed);
        m_nFilmUs = end;
    }
    return changed;
}

std::optional<Playback::Clock::time_point> Playback::NextDue() const {
    if (m_bFinished || m_bHeld || m_film.FramesKnown() == 0) return std::nullopt;
    // Playing ahead goes on at once, a slice a turn, until the frame can be read.
    if (m_bPlayedAhead) return m_synced;
    if (m_bPaused || Waiting()) return std::nullopt;
    if (m_bAtEnd) {
        const auto hold = static_cast<std::uint64_t>(m_settings.endHold.count());
        return m_synced + std::chrono::microseconds(hold > m_nHoldUs ? hold - m_nHoldUs : 0);
    }
    const film::FrameTime t = TimeOf(m_nFrame);
    const std::uint64_t end = t.startUs + t.durationUs;
    if (end <= m_nFilmUs) {
        if (WaitingForIndex()) return std::nullopt;  // the index's next slice moves it on
        return m_synced;
    }
    const double realUs = static_cast<double>(end - m_nFilmUs) / m_speed;
    return m_synced + std::chrono::microseconds(static_cast<std::int64_t>(std::ceil(realUs)));
}

}  // namespace tty
