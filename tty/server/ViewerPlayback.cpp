#include "ViewerPlayback.h"

#include <algorithm>
#include <array>

namespace zentrope::server {

namespace {
struct Speed {
    int numerator;
    int denominator;
    std::string_view text;
};
constexpr std::array<Speed, 6> kSpeeds{
    {{1, 4, "1/4"}, {1, 2, "1/2"}, {1, 1, "1"}, {2, 1, "2"}, {4, 1, "4"}, {8, 1, "8"}}};
constexpr int kNormalSpeed = 2;
// A playback that fell this far behind (the server was stopped, the machine stalled) skips the
// lost time instead of racing through the frames it missed.
constexpr std::chrono::seconds kMaxCatchUp{1};
// While more of the film is being indexed, the last known frame is looked at again this often.
constexpr std::chrono::milliseconds kIndexWait{20};
}  // namespace

ViewerPlayback::ViewerPlayback(Film& film, bool loop, Clock::time_point start)
    : m_film(film), m_loop(loop), m_speedIndex(kNormalSpeed) {
    m_frameEnd = start + (film.knownFrames() > 0 ? frameDuration(0) : Clock::duration{kIndexWait});
}

ViewerPlayback::Clock::duration ViewerPlayback::scaled(std::chrono::microseconds filmTime) const {
    const Speed& s = kSpeeds[static_cast<std::size_t>(m_speedIndex)];
    // A frame lasts at least a millisecond, so a film of zero durations cannot spin the loop.
    const auto t = std::max(filmTime, std::chrono::microseconds{1000});
    return std::chrono::duration_cast<Clock::duration>(t * s.denominator / s.numerator);
}

ViewerPlayback::Clock::duration ViewerPlayback::frameDuration(std::size_t k) const {
    return scaled(m_film.duration(k));
}

std::string_view ViewerPlayback::speedText() const {
    return kSpeeds[static_cast<std::size_t>(m_speedIndex)].text;
}

ViewerPlayback::Clock::time_point ViewerPlayback::nextChange() const {
    return m_paused || m_ended ? Clock::time_point::max() : m_frameEnd;
}

void ViewerPlayback::advance(Clock::time_point now) {
    if (m_paused || m_ended) return;
    if (now - m_frameEnd > kMaxCatchUp) m_frameEnd = now;
    while (now >= m_frameEnd) {
        if (m_holding) {
            m_ended = true;
            return;
        }
        const std::size_t known = m_film.knownFrames();
        if (m_position + 1 < known) {
            ++m_position;
            m_frameEnd += frameDuration(m_position);
        } else if (!m_film.complete()) {
            m_frameEnd = now + kIndexWait;
        } else if (m_loop && known > 0) {
            m_position = 0;
            m_frameEnd += frameDuration(0);
        } else {
            m_holding = true;
            m_frameEnd += kEndHold;
        }
    }
}

void ViewerPlayback::command(Command command, Clock::time_point now) {
    if (m_ended) return;
    advance(now);
    if (m_ended) return;
    const std::size_t known = m_film.knownFrames();
    switch (command) {
        case Command::PauseOrPlay:
            if (m_paused) {
                m_frameEnd = now + m_remaining;
            } else {
                m_remaining = m_frameEnd - now;
            }
            m_paused = !m_paused;
            return;
        case Command::Back:
        case Command::Forward:
            m_paused = true;
            m_holding = false;
            if (command == Command::Back && m_position > 0) --m_position;
            if (command == Command::Forward && m_position + 1 < known) ++m_position;
            m_remaining = known > 0 ? frameDuration(m_position) : Clock::duration{kIndexWait};
            return;
        case Command::Faster:
        case Command::Slower: {
            const int next = std::clamp(m_speedIndex + (command == Command::Faster ? 1 : -1), 0,
                                        static_cast<int>(kSpeeds.size()) - 1);
            if (next == m_speedIndex) return;
            const Speed& from = kSpeeds[static_cast<std::size_t>(m_speedIndex)];
            const Speed& to = kSpeeds[static_cast<std::size_t>(next)];
            m_speedIndex = next;
            // What is left of the frame on screen is rescaled; the end hold is real time.
            auto rescale = [&](Clock::duration left) {
                return left * from.numerator * to.denominator / (from.denominator * to.numerator);
            };
            if (m_paused) {
                if (!m_holding) m_remaining = rescale(m_remaining);
            } else if (!m_holding) {
                m_frameEnd = now + rescale(m_frameEnd - now);
            }
            return;
        }
    }
}

}  // namespace zentrope::server
