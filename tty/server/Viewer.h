// Viewer: one telnet connection watching the film. It owns its socket, its telnet state, its
// playback and its screen, and an output queue: frames are drawn into the queue only while it
// holds less than kQueueLimit, so a slow viewer has frames skipped (and a full redraw once it
// has caught up) and never holds more than one frame past the limit.
//
// A viewer leaves in one of two ways: given back (its terminal restored, what was queued sent,
// then a clean close) when it quits, the film ends or the server stops; or dropped at once when
// it broke a limit, stalled, or its connection failed.
#pragma once

#include "AddressBook.h"
#include "EventLoop.h"
#include "InputLimits.h"
#include "OptionNegotiator.h"
#include "ServedFilm.h"
#include "SharedDrawing.h"
#include "TelnetParser.h"
#include "ViewerKeys.h"
#include "ViewerPlayback.h"
#include "ViewerScreen.h"

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace zentrope::server {

class Viewer;

struct ViewerSettings {
    bool loop = false;
    film::Encoding encoding = film::Encoding::automatic;
    tty::ColorDepth colors = tty::ColorDepth::indexed256;  // unless the server is told otherwise
    std::chrono::milliseconds stall{30000};
    InputLimitSettings input;
};

// What a viewer needs from the server that holds it.
class ViewerHost {
public:
    virtual EventLoop& loop() = 0;
    virtual Film& film() = 0;
    // The screen every viewer in `state` sees, drawn once for all of them.
    virtual const tty::CellGrid& drawing(const DrawnState& state) = 0;
    virtual const ViewerSettings& viewerSettings() const = 0;
    // The viewer's connection is closed; the host forgets it (not before the loop's next turn).
    virtual void viewerClosed(Viewer& viewer, const std::string& reason) = 0;
    // A frame was sent `lateness` after its deadline.
    virtual void frameSent(EventLoop::Clock::duration lateness) = 0;

protected:
    ~ViewerHost() = default;
};

class Viewer final : public TelnetEvents {
public:
    using Clock = EventLoop::Clock;
    static constexpr std::size_t kQueueLimit = 64 * 1024;
    static constexpr Clock::duration kMinFrameGap = std::chrono::microseconds{1000000 / 30};
    // How long a viewer being given back may take to read the rest, and to close its side.
    static constexpr std::chrono::seconds kGoodbyeTime{2};

    Viewer(ViewerHost& host, int fd, const sockaddr_storage& address, Clock::time_point now);
    ~Viewer() override;
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    void start();
    void giveBack(const std::string& reason);
    void drop(const std::string& reason);

    bool closed() const { return m_state == State::Closed; }
    const sockaddr_storage& address() const { return m_address; }
    Clock::time_point connectedAt() const { return m_connectedAt; }
    std::size_t bytesSent() const { return m_bytesSent; }
    std::size_t bytesReceived() const { return m_bytesReceived; }
    std::size_t framesSkipped() const { return m_framesSkipped; }
    WindowSize windowSize() const { return m_screen.Size(); }

private:
    enum class State { Playing, Leaving, HalfClosed, Closed };

    void onSocket(std::uint32_t events);
    void readInput();
    void onFrameTimer(Clock::time_point deadline);
    void scheduleFrame();
    void draw();
    void flush();
    void queueRaw(std::string_view bytes);
    void updateStall();
    void updateWatch();
    void finish(const std::string& reason);
    std::size_t queued() const { return m_queue.size() - m_queueSent; }

    // TelnetEvents
    void onData(std::uint8_t byte) override;
    void onNegotiation(std::uint8_t verb, std::uint8_t option) override;
    void onWindowSize(WindowSize size) override;
    void onInterrupt() override;

    ViewerHost& m_host;
    int m_fd;
    sockaddr_storage m_address;
    Clock::time_point m_connectedAt;
    State m_state = State::Playing;
    TelnetParser m_parser{*this};
    OptionNegotiator m_negotiator;
    InputLimits m_limits;
    ViewerKeyDecoder m_keys;
    ViewerPlayback m_playback;
    ViewerScreen m_screen;
    std::string m_queue;
    std::size_t m_queueSent = 0;
    bool m_needsRedraw = false;
    bool m_wantWrite = false;
    std::size_t m_drawnPosition = static_cast<std::size_t>(-1);
    Clock::time_point m_lastDraw{};
    EventLoop::TimerId m_frameTimer = 0;
    EventLoop::TimerId m_stallTimer = 0;
    EventLoop::TimerId m_goodbyeTimer = 0;
    std::string m_leaveReason;
    std::size_t m_bytesSent = 0;
    std::size_t m_bytesReceived = 0;
    std::size_t m_framesSkipped = 0;
};

}  // namespace zentrope::server
