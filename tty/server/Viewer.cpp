#include "Viewer.h"

#include "TelnetOutput.h"

#include "KeyActions.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tty::server {

tty::PlaybackSettings ViewerPlaybackSettings(tty::PlaybackSettings base) {
    base.endHold = kEndHold;
    base.clockAtFrameStart = true;
    // A viewer that fell this far behind (the server was stopped, the machine stalled) goes on
    // from the frame it was at instead of skipping the time it lost.
    base.maxLateness = std::chrono::seconds(1);
    return base;
}

Viewer::Viewer(ViewerHost& host, int fd, const sockaddr_storage& address, Clock::time_point now)
    : m_host(host),
      m_fd(fd),
      m_address(address),
      m_connectedAt(now),
      m_limits(host.Settings().input, now),
      m_playback(host.GetFilm(), ViewerPlaybackSettings(host.Settings().playback), now),
      m_speedLabel(tty::SpeedLabel(m_playback.Speed())),
      m_screen(host.Settings().colors.value_or(kUnknownTerminalDepth)) {}

Viewer::~Viewer() {
    CancelTimers();
    if (m_fd >= 0) {
        m_host.Loop().Unwatch(m_fd);
        close(m_fd);
    }
}

void Viewer::CancelTimers() {
    EventLoop& loop = m_host.Loop();
    for (EventLoop::TimerId* timer :
         {&m_frameTimer, &m_stallTimer, &m_goodbyeTimer, &m_escapeTimer, &m_probeTimer}) {
        loop.CancelTimer(*timer);
        *timer = 0;
    }
}

void Viewer::Start() {
    m_host.Loop().Watch(m_fd, EPOLLIN, [this](std::uint32_t events) { OnSocket(events); });
    std::string opening;
    m_negotiator.Start(opening);
    QueueRaw(opening);
    AppendTelnetEscaped(m_queue, ViewerScreen::EnterSequence());
    Draw();
    if (m_state == State::Playing) ScheduleFrame();
}

void Viewer::QueueRaw(std::string_view bytes) {
    m_queue.append(bytes);
}

void Viewer::OnSocket(std::uint32_t events) {
    if (m_peerClosed && (events & (EPOLLHUP | EPOLLERR))) {
        Drop("connection closed");  // both sides gone: nobody is watching
        return;
    }
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) ReadInput();
    if (m_state != State::Closed && (events & EPOLLOUT)) Flush();
}

void Viewer::ReadInput() {
    std::uint8_t buffer[4096];
    while (m_state != State::Closed && !m_peerClosed) {
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                Drop(std::string("receive failed: ") + std::strerror(errno));
            return;
        }
        if (n == 0) {
            if (m_state == State::HalfClosed) {
                Finish(m_leaveReason);
                return;
            }
            // The viewer's end of file closes only its side: it may still be watching (nc -N
            // sends its input, then this), so the film goes on, with nothing more to read.
            m_peerClosed = true;
            UpdateWatch(true);
            Probe();
            return;
        }
        const auto count = static_cast<std::size_t>(n);
        m_bytesReceived += count;
        if (m_state == State::HalfClosed) continue;  // only waiting for the viewer's end of file
        if (!m_limits.TakeBytes(count, Clock::now())) {
            Drop("more than " + std::to_string(m_host.Settings().input.bytesPerSecond) +
                 " bytes of input a second");
            return;
        }
        m_typed.clear();
        m_parser.Feed(std::span<const std::uint8_t>(buffer, count));
        if (m_depthAnswered) ChooseDepth();
        if (!m_typed.empty() && m_state == State::Playing) OnKeys(m_keys.Feed(m_typed, Clock::now()));
        if (m_state == State::Playing || m_state == State::Leaving) Flush();
    }
}

void Viewer::OnData(std::uint8_t byte) {
    if (m_state == State::Playing) m_typed.push_back(static_cast<char>(byte));
}

void Viewer::OnKeys(const std::vector<tty::Key>& keys) {
    const Clock::time_point now = Clock::now();
    bool acted = false;
    for (const tty::Key& key : keys) {
        if (m_state != State::Playing) return;
        acted = true;
        if (tty::ActOnKey(key, m_playback, m_help, now) == tty::KeyOutcome::quit) {
            GiveBack("quit");
            return;
        }
        // Ctrl-Z stops the local player; a viewer cannot stop the server. A viewer's status line
        // always shows (s hides only the local one).
    }
    ScheduleEscape();
    if (!acted) return;
    m_speedLabel = tty::SpeedLabel(m_playback.Speed());
    Draw();
    if (m_state == State::Playing) ScheduleFrame();
}

void Viewer::ScheduleEscape() {
    EventLoop& loop = m_host.Loop();
    loop.CancelTimer(m_escapeTimer);
    m_escapeTimer = 0;
    const std::optional<Clock::time_point> deadline = m_keys.Deadline();
    if (!deadline || m_state != State::Playing) return;
    m_escapeTimer = loop.SetTimer(*deadline, [this] {
        m_escapeTimer = 0;
        OnKeys(m_keys.Expire(Clock::now()));
    });
}

void Viewer::Probe() {
    if (m_state != State::Playing) return;  // leaving: the goodbye ends it either way
    if (Queued() == 0) {
        QueueRaw(std::string_view("\0", 1));
        Flush();
        if (m_state == State::Closed) return;
    }
    m_probeTimer = m_host.Loop().SetTimer(Clock::now() + kProbeEvery, [this] {
        m_probeTimer = 0;
        Probe();
    });
}

bool Viewer::CountNegotiation() {
    if (m_limits.TakeNegotiation()) return true;
    Drop("more than " + std::to_string(m_host.Settings().input.negotiations) + " option negotiations");
    return false;
}

void Viewer::OnNegotiation(std::uint8_t verb, std::uint8_t option) {
    if (m_state != State::Playing && m_state != State::Leaving) return;
    if (!CountNegotiation()) return;
    std::string reply;
    m_negotiator.Receive(verb, option, reply);
    if (m_state == State::Playing) m_terminalQuery.Ask(m_negotiator, reply);
    QueueRaw(reply);
}

// Only the first type is taken, and the rest of the environment costs no more than its bytes;
// each COLORTERM taken counts as a negotiation, so that a client repeating it (each may change
// the depth, and draw the screen whole) is bounded as one repeating its options is. The depth
// is chosen once the read is parsed: answers that come together draw the screen once.
void Viewer::OnTerminalType(std::string_view name) {
    if (m_state == State::Playing && m_terminalQuery.TakeType(name)) m_depthAnswered = true;
}

void Viewer::OnEnvironment(EnvironmentKind, std::string_view name, std::optional<std::string_view> value) {
    if (m_state == State::Playing && m_terminalQuery.TakeVariable(name, value) && CountNegotiation())
        m_depthAnswered = true;
}

void Viewer::ChooseDepth() {
    m_depthAnswered = false;
    if (m_state != State::Playing || m_host.Settings().colors) return;  // --colors holds for every viewer
    const tty::ColorDepth depth = m_terminalQuery.Depth();
    if (depth == m_screen.Depth()) return;
    m_screen.SetDepth(depth);
    Draw();
}

void Viewer::OnWindowSize(WindowSize size) {
    if (m_state != State::Playing || size == m_screen.Size()) return;
    m_screen.Resize(size);
    Draw();
}

void Viewer::OnInterrupt() {
    if (m_state == State::Playing) GiveBack("interrupted");
}

void Viewer::ScheduleFrame() {
    EventLoop& loop = m_host.Loop();
    loop.CancelTimer(m_frameTimer);
    m_frameTimer = 0;
    std::optional<Clock::time_point> change = m_playback.NextDue();
    // Waiting for the index, to play on or for a jump to land: looked at again soon.
    if (!change && (m_playback.WaitingForIndex() || m_playback.JumpPending() || m_playback.WaitedFrame()))
        change = Clock::now() + kIndexWait;
    if (!change) return;
    const Clock::time_point deadline = std::max(*change, m_lastDraw + kMinFrameGap);
    m_frameTimer = loop.SetTimer(deadline, [this, deadline] {
        m_frameTimer = 0;
        OnFrameTimer(deadline);
    });
}

void Viewer::OnFrameTimer(Clock::time_point deadline) {
    m_playback.Advance(Clock::now());
    if (m_playback.Finished()) {
        GiveBack("end of the film");
        return;
    }
    if (m_playback.Frame() != m_drawnPosition || !m_drawnReady) {
        const std::size_t sentBefore = m_framesSkipped;
        Draw();
        if (m_state == State::Closed) return;
        if (m_framesSkipped == sentBefore) {
            // The gap to the next frame counts from this one's deadline, so that a timer run
            // late within the loop's slack does not put every later frame off as well.
            m_lastDraw = std::max(deadline, m_lastDraw - m_host.Loop().TimerSlack());
            m_host.FrameSent(Clock::now() - deadline);
        }
    }
    ScheduleFrame();
}

void Viewer::Draw() {
    if (m_state != State::Playing) return;
    if (Queued() >= kQueueLimit) {
        // The viewer is not keeping up: this frame is skipped, and the next one drawn whole.
        ++m_framesSkipped;
        m_needsRedraw = true;
        m_drawnPosition = m_playback.Frame();
        UpdateStall();
        return;
    }
    if (m_needsRedraw) {
        m_screen.Invalidate();
        m_needsRedraw = false;
    }
    const std::uint64_t position = m_playback.Frame();
    DrawnState state;
    state.frame = position;
    state.size = m_screen.Size();
    state.speed = std::string_view(m_speedLabel).substr(1);
    state.paused = m_playback.Paused();
    state.loop = m_playback.Loop();
    state.elapsedUs = m_playback.ElapsedUs();
    state.totalUs = m_playback.TotalUs();
    state.help = m_help;
    // A frame not read at once is drawn once it is (a long one, played ahead meanwhile), or
    // again when this viewer showed it already.
    const film::Film& film = m_host.GetFilm();
    state.frameReady = position < film.FramesKnown() &&
                       (film.ReadsAtOnce(position) || (position == m_drawnPosition && m_drawnReady));
    state.own = &m_ownDrawing;
    m_screen.Draw(m_host.Drawing(state), m_queue);
    m_drawnPosition = position;
    m_drawnReady = state.frameReady;
    m_lastDraw = Clock::now();
    Flush();
}

void Viewer::Flush() {
    while (Queued() > 0) {
        const ssize_t n = send(m_fd, m_queue.data() + m_queueSent, Queued(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            Drop(std::string("send failed: ") + std::strerror(errno));
            return;
        }
        m_queueSent += static_cast<std::size_t>(n);
        m_bytesSent += static_cast<std::size_t>(n);
    }
    if (Queued() == 0) {
        m_queue.clear();
        m_queueSent = 0;
        // A queue that grew for a slow viewer does not keep its memory once drained.
        if (m_queue.capacity() > 16 * 1024) m_queue.shrink_to_fit();
        if (m_state == State::Leaving) {
            // Everything is sent: close our side and wait for the viewer to close theirs, so the
            // last bytes are not lost to a reset.
            shutdown(m_fd, SHUT_WR);
            m_state = State::HalfClosed;
            if (m_peerClosed) {  // the viewer's end of file came first
                Finish(m_leaveReason);
                return;
            }
        }
    } else if (m_queueSent > kQueueLimit) {
        m_queue.erase(0, m_queueSent);
        m_queueSent = 0;
    }
    UpdateStall();
    UpdateWatch(false);
}

void Viewer::UpdateStall() {
    EventLoop& loop = m_host.Loop();
    const bool full = m_state == State::Playing && Queued() >= kQueueLimit;
    if (full && m_stallTimer == 0) {
        m_stallTimer = loop.SetTimer(Clock::now() + m_host.Settings().stall, [this] {
            m_stallTimer = 0;
            Drop("stalled: output queue full for " +
                 std::to_string(
                     std::chrono::duration_cast<std::chrono::seconds>(m_host.Settings().stall).count()) +
                 " s");
        });
    } else if (!full && m_stallTimer != 0) {
        loop.CancelTimer(m_stallTimer);
        m_stallTimer = 0;
    }
}

void Viewer::UpdateWatch(bool force) {
    if (m_state == State::Closed) return;
    const bool want = Queued() > 0;
    if (want == m_wantWrite && !force) return;
    m_wantWrite = want;
    // After the viewer's end of file the socket stays readable for ever: no longer asked.
    m_host.Loop().Change(m_fd, (m_peerClosed ? 0u : std::uint32_t{EPOLLIN}) | (want ? EPOLLOUT : 0u));
}

void Viewer::GiveBack(const std::string& reason) {
    if (m_state != State::Playing) return;
    EventLoop& loop = m_host.Loop();
    loop.CancelTimer(m_frameTimer);
    m_frameTimer = 0;
    m_leaveReason = reason;
    // The terminal is given back even past the queue limit: it is the last thing sent.
    AppendTelnetEscaped(m_queue, ViewerScreen::LeaveSequence());
    m_state = State::Leaving;
    UpdateStall();
    m_goodbyeTimer = loop.SetTimer(Clock::now() + kGoodbyeTime, [this] {
        m_goodbyeTimer = 0;
        Finish(m_state == State::HalfClosed ? m_leaveReason : m_leaveReason + " (the rest not read)");
    });
    Flush();
}

void Viewer::Drop(const std::string& reason) {
    Finish(reason);
}

void Viewer::Finish(const std::string& reason) {
    if (m_state == State::Closed) return;
    m_state = State::Closed;
    CancelTimers();
    m_host.Loop().Unwatch(m_fd);
    close(m_fd);
    m_fd = -1;
    m_host.ViewerClosed(*this, reason);
}

}  // namespace tty::server
