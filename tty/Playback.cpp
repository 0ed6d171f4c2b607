#include "Playback.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tty {

namespace {

constexpr std::array<double, Playback::kSpeedSteps> kSpeeds = {0.25, 0.5, 1, 2, 4, 8};

}  // namespace

std::string SpeedLabel(double speed) {
    if (speed == 0.25) return "x1/4";
    if (speed == 0.5) return "x1/2";
    char text[32];
    std::snprintf(text, sizeof text, "x%g", speed);
    return text;
}

Playback::Playback(film::Film& film, std::uint64_t delayUs, bool overrideDurations, double speed, bool loop)
    : m_film(film),
      m_nDelayUs(std::max<std::uint64_t>(delayUs, 1)),
      m_bOverride(overrideDurations || !film.HasDurations()),
      m_speed(std::clamp(speed, 0.25, 8.0)),
      m_bLoop(loop),
      m_synced(Clock::now()) {}

film::FrameTime Playback::TimeOf(std::uint64_t k) const {
    if (m_bOverride) return {k * m_nDelayUs, m_nDelayUs};
    return m_film.TimeOf(k);
}

std::optional<std::uint64_t> Playback::TotalUs() const {
    if (!m_film.AllKnown() || m_film.FramesKnown() == 0) return std::nullopt;
    const film::FrameTime last = TimeOf(m_film.FramesKnown() - 1);
    return last.startUs + last.durationUs;
}

void Playback::Sync(Clock::time_point now) {
    if (!m_bPaused && !m_bHeld && !m_bFinished && now > m_synced) {
        const auto realUs = std::chrono::duration_cast<std::chrono::microseconds>(now - m_synced).count();
        m_nFilmUs += static_cast<std::uint64_t>(std::llround(static_cast<double>(realUs) * m_speed));
    }
    m_synced = now;
}

void Playback::Seek(std::uint64_t k, Clock::time_point now) {
    Sync(now);
    m_nFrame = k;
    m_nFilmUs = TimeOf(k).startUs;
    m_bFinished = false;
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

void Playback::StepForward(Clock::time_point now) {
    Sync(now);
    m_bPaused = true;
    m_pendingTenth.reset();
    m_bPendingEnd = false;
    if (m_nFrame + 1 < m_film.FramesKnown()) Seek(m_nFrame + 1, now);
}

void Playback::StepBack(Clock::time_point now) {
    Sync(now);
    m_bPaused = true;
    m_pendingTenth.reset();
    m_bPendingEnd = false;
    if (m_nFrame > 0) Seek(m_nFrame - 1, now);
}

void Playback::JumpHome(Clock::time_point now) {
    m_pendingTenth.reset();
    m_bPendingEnd = false;
    Seek(0, now);
}

void Playback::JumpEnd(Clock::time_point now) {
    m_pendingTenth.reset();
    m_bPendingEnd = true;
    TryPendingJump(now);
}

void Playback::JumpTenth(int tenth, Clock::time_point now) {
    m_bPendingEnd = false;
    m_pendingTenth = std::clamp(tenth, 0, 9);
    TryPendingJump(now);
}

bool Playback::TryPendingJump(Clock::time_point now) {
    if (!JumpPending() || !m_film.AllKnown()) return false;
    const std::uint64_t n = m_film.FramesKnown();
    const std::uint64_t target = m_bPendingEnd ? n - 1 : static_cast<std::uint64_t>(*m_pendingTenth) * n / 10;
    m_pendingTenth.reset();
    m_bPendingEnd = false;
    const bool changed = target != m_nFrame;
    Seek(std::min(target, n - 1), now);
    return changed;
}

void Playback::Faster() {
    const auto next = std::upper_bound(kSpeeds.begin(), kSpeeds.end(), m_speed);
    if (next != kSpeeds.end()) m_speed = *next;
}

void Playback::Slower() {
    auto below = std::lower_bound(kSpeeds.begin(), kSpeeds.end(), m_speed);
    if (below != kSpeeds.begin()) m_speed = *--below;
}

void Playback::Hold(Clock::time_point now) {
    Sync(now);
    m_bHeld = true;
}

void Playback::Resume(Clock::time_point now) {
    m_bHeld = false;
    m_synced = now;
}

bool Playback::WaitingForIndex() const {
    return !m_bPaused && !m_film.AllKnown() && m_nFrame + 1 >= m_film.FramesKnown();
}

bool Playback::Advance(Clock::time_point now) {
    bool changed = TryPendingJump(now);
    Sync(now);
    if (m_bPaused || m_bFinished || m_film.FramesKnown() == 0) return changed;
    for (;;) {
        const film::FrameTime t = TimeOf(m_nFrame);
        if (m_nFilmUs < t.startUs + t.durationUs) break;
        if (m_nFrame + 1 < m_film.FramesKnown()) {
            ++m_nFrame;
            changed = true;
            continue;
        }
        if (!m_film.AllKnown()) {
            m_nFilmUs = t.startUs + t.durationUs;  // the clock waits for the index
            break;
        }
        // A film whose index stopped on a problem cannot go round: it ends there.
        if (m_bLoop && m_film.IndexProblem().empty()) {
            const std::uint64_t over = m_nFilmUs - (t.startUs + t.durationUs);
            const std::uint64_t total = t.startUs + t.durationUs;
            m_nFrame = 0;
            m_nFilmUs = total > 0 ? over % total : 0;
            changed = true;
            continue;
        }
        m_bFinished = true;
        break;
    }
    return changed;
}

std::optional<Playback::Clock::time_point> Playback::NextDue() const {
    if (m_bPaused || m_bFinished || m_bHeld || m_film.FramesKnown() == 0) return std::nullopt;
    const film::FrameTime t = TimeOf(m_nFrame);
    const std::uint64_t end = t.startUs + t.durationUs;
    if (end <= m_nFilmUs) return m_synced;
    const double realUs = static_cast<double>(end - m_nFilmUs) / m_speed;
    return m_synced + std::chrono::microseconds(static_cast<std::int64_t>(std::ceil(realUs)));
}

}  // namespace tty
