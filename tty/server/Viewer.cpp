#include "Viewer.h"

#include "TelnetOutput.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zentrope::server {

Viewer::Viewer(ViewerHost& host, int fd, const sockaddr_storage& address, Clock::time_point now)
    : m_host(host),
      m_fd(fd),
      m_address(address),
      m_connectedAt(now),
      m_limits(host.viewerSettings().input, now),
      m_playback(host.film(), host.viewerSettings().loop, now),
      m_screen(host.viewerSettings().colors) {}

Viewer::~Viewer() {
    EventLoop& loop = m_host.loop();
    loop.cancelTimer(m_frameTimer);
    loop.cancelTimer(m_stallTimer);
    loop.cancelTimer(m_goodbyeTimer);
    if (m_fd >= 0) {
        loop.unwatch(m_fd);
        close(m_fd);
    }
}

void Viewer::start() {
    m_host.loop().watch(m_fd, EPOLLIN, [this](std::uint32_t events) { onSocket(events); });
    std::string opening;
    m_negotiator.start(opening);
    queueRaw(opening);
    appendTelnetEscaped(m_queue, ViewerScreen::EnterSequence());
    draw();
    if (m_state == State::Playing) scheduleFrame();
}

void Viewer::queueRaw(std::string_view bytes) {
    m_queue.append(bytes);
}

void Viewer::onSocket(std::uint32_t events) {
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) readInput();
    if (m_state != State::Closed && (events & EPOLLOUT)) flush();
}

void Viewer::readInput() {
    std::uint8_t buffer[4096];
    while (m_state != State::Closed) {
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                drop(std::string("receive failed: ") + std::strerror(errno));
            return;
        }
        if (n == 0) {
            finish(m_state == State::HalfClosed ? m_leaveReason : "closed by the viewer");
            return;
        }
        const auto count = static_cast<std::size_t>(n);
        m_bytesReceived += count;
        if (m_state == State::HalfClosed) continue;  // only waiting for the viewer's end of file
        if (!m_limits.takeBytes(count, Clock::now())) {
            drop("more than " + std::to_string(m_host.viewerSettings().input.bytesPerSecond) +
                 " bytes of input a second");
            return;
        }
        m_parser.feed(std::span<const std::uint8_t>(buffer, count));
        if (m_state == State::Playing || m_state == State::Leaving) flush();
    }
}

void Viewer::onData(std::uint8_t byte) {
    if (m_state != State::Playing) return;
    const std::optional<ViewerKey> key = m_keys.feed(byte);
    if (!key) return;
    const Clock::time_point now = Clock::now();
    switch (*key) {
        case ViewerKey::Quit:
            giveBack("quit");
            return;
        case ViewerKey::Pause:
            m_playback.command(ViewerPlayback::Command::PauseOrPlay, now);
            break;
        case ViewerKey::Left:
            m_playback.command(ViewerPlayback::Command::Back, now);
            break;
        case ViewerKey::Right:
            m_playback.command(ViewerPlayback::Command::Forward, now);
            break;
        case ViewerKey::Faster:
            m_playback.command(ViewerPlayback::Command::Faster, now);
            break;
        case ViewerKey::Slower:
            m_playback.command(ViewerPlayback::Command::Slower, now);
            break;
    }
    draw();
    if (m_state == State::Playing) scheduleFrame();
}

void Viewer::onNegotiation(std::uint8_t verb, std::uint8_t option) {
    if (m_state != State::Playing && m_state != State::Leaving) return;
    if (!m_limits.takeNegotiation()) {
        drop("more than " + std::to_string(m_host.viewerSettings().input.negotiations) +
             " option negotiations");
        return;
    }
    std::string reply;
    m_negotiator.receive(verb, option, reply);
    queueRaw(reply);
}

void Viewer::onWindowSize(WindowSize size) {
    if (m_state != State::Playing || size == m_screen.Size()) return;
    m_screen.Resize(size);
    draw();
}

void Viewer::onInterrupt() {
    if (m_state == State::Playing) giveBack("interrupted");
}

void Viewer::scheduleFrame() {
    EventLoop& loop = m_host.loop();
    loop.cancelTimer(m_frameTimer);
    m_frameTimer = 0;
    const Clock::time_point change = m_playback.nextChange();
    if (change == Clock::time_point::max()) return;
    const Clock::time_point deadline = std::max(change, m_lastDraw + kMinFrameGap);
    m_frameTimer = loop.setTimer(deadline, [this, deadline] {
        m_frameTimer = 0;
        onFrameTimer(deadline);
    });
}

void Viewer::onFrameTimer(Clock::time_point deadline) {
    m_playback.advance(Clock::now());
    if (m_playback.ended()) {
        giveBack("end of the film");
        return;
    }
    if (m_playback.position() != m_drawnPosition) {
        const std::size_t sentBefore = m_framesSkipped;
        draw();
        if (m_state == State::Closed) return;
        if (m_framesSkipped == sentBefore) m_host.frameSent(Clock::now() - deadline);
    }
    scheduleFrame();
}

void Viewer::draw() {
    if (m_state != State::Playing) return;
    if (queued() >= kQueueLimit) {
        // The viewer is not keeping up: this frame is skipped, and the next one drawn whole.
        ++m_framesSkipped;
        m_needsRedraw = true;
        m_drawnPosition = m_playback.position();
        updateStall();
        return;
    }
    if (m_needsRedraw) {
        m_screen.Invalidate();
        m_needsRedraw = false;
    }
    const std::size_t position = m_playback.position();
    const DrawnState state{position, m_screen.Size(), m_playback.speedText(), m_playback.paused(),
                           m_playback.loop()};
    m_screen.Draw(m_host.drawing(state), m_queue);
    m_drawnPosition = position;
    m_lastDraw = Clock::now();
    flush();
}

void Viewer::flush() {
    while (queued() > 0) {
        const ssize_t n = send(m_fd, m_queue.data() + m_queueSent, queued(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            drop(std::string("send failed: ") + std::strerror(errno));
            return;
        }
        m_queueSent += static_cast<std::size_t>(n);
        m_bytesSent += static_cast<std::size_t>(n);
    }
    if (queued() == 0) {
        m_queue.clear();
        m_queueSent = 0;
        // A queue that grew for a slow viewer does not keep its memory once drained.
        if (m_queue.capacity() > 16 * 1024) m_queue.shrink_to_fit();
        if (m_state == State::Leaving) {
            // Everything is sent: close our side and wait for the viewer to close theirs, so the
            // last bytes are not lost to a reset.
            shutdown(m_fd, SHUT_WR);
            m_state = State::HalfClosed;
        }
    } else if (m_queueSent > kQueueLimit) {
        m_queue.erase(0, m_queueSent);
        m_queueSent = 0;
    }
    updateStall();
    updateWatch();
}

void Viewer::updateStall() {
    EventLoop& loop = m_host.loop();
    const bool full = m_state == State::Playing && queued() >= kQueueLimit;
    if (full && m_stallTimer == 0) {
        m_stallTimer = loop.setTimer(Clock::now() + m_host.viewerSettings().stall, [this] {
            m_stallTimer = 0;
            drop(
                "stalled: output queue full for " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::seconds>(m_host.viewerSettings().stall).count()) +
                " s");
        });
    } else if (!full && m_stallTimer != 0) {
        loop.cancelTimer(m_stallTimer);
        m_stallTimer = 0;
    }
}

void Viewer::updateWatch() {
    if (m_state == State::Closed) return;
    const bool want = queued() > 0;
    if (want == m_wantWrite) return;
    m_wantWrite = want;
    m_host.loop().change(m_fd, EPOLLIN | (want ? EPOLLOUT : 0u));
}

void Viewer::giveBack(const std::string& reason) {
    if (m_state != State::Playing) return;
    EventLoop& loop = m_host.loop();
    loop.cancelTimer(m_frameTimer);
    m_frameTimer = 0;
    m_leaveReason = reason;
    // The terminal is given back even past the queue limit: it is the last thing sent.
    appendTelnetEscaped(m_queue, ViewerScreen::LeaveSequence());
    m_state = State::Leaving;
    updateStall();
    m_goodbyeTimer = loop.setTimer(Clock::now() + kGoodbyeTime, [this] {
        m_goodbyeTimer = 0;
        finish(m_state == State::HalfClosed ? m_leaveReason : m_leaveReason + " (the rest not read)");
    });
    flush();
}

void Viewer::drop(const std::string& reason) {
    finish(reason);
}

void Viewer::finish(const std::string& reason) {
    if (m_state == State::Closed) return;
    m_state = State::Closed;
    EventLoop& loop = m_host.loop();
    loop.cancelTimer(m_frameTimer);
    loop.cancelTimer(m_stallTimer);
    loop.cancelTimer(m_goodbyeTimer);
    m_frameTimer = m_stallTimer = m_goodbyeTimer = 0;
    loop.unwatch(m_fd);
    close(m_fd);
    m_fd = -1;
    m_host.viewerClosed(*this, reason);
}

}  // namespace zentrope::server
