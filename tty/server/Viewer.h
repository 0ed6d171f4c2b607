// Viewer: one telnet connection watching the film. It owns its socket, its telnet state, its
// playback and its screen, and an output queue: frames are drawn into the queue only while it
// holds less than kQueueLimit, so a slow viewer has frames skipped (and a full redraw once it
// has caught up) and never holds more than one frame past the limit.
//
// Its playback and its keys are the local player's (tty::Playback, tty::KeyDecoder), with a
// viewer's settings: the last frame held 3 s before the end, the status clock at the frame's
// start; q, Q, Ctrl-C and Esc end the connection, Ctrl-Z does nothing. Its colours are the
// server's --colors, or else its terminal's (TerminalQuery), 256 until the terminal answers.
//
// A viewer leaves in one of two ways: given back (its terminal restored, what was queued sent,
// then a clean close) when it quits, the film ends or the server stops; or dropped at once when
// it broke a limit, stalled, or its connection failed. A viewer that closes its sending side
// only (as `nc -N` does after its input) watches on until one of those.
#pragma once

#include "AddressBook.h"
#include "InputLimits.h"
#include "OptionNegotiator.h"
#include "SharedDrawing.h"
#include "TelnetParser.h"
#include "TerminalQuery.h"
#include "ViewerScreen.h"

#include "Colors.h"
#include "EventLoop.h"
#include "Film.h"
#include "KeyDecoder.h"
#include "Playback.h"

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tty::server {

class Viewer;

// A viewer's playback: `base` (delay, loop) with the last frame held kEndHold before the end,
// the status clock at the frame's start, and a stall skipped rather than caught up.
tty::PlaybackSettings ViewerPlaybackSettings(tty::PlaybackSettings base);
inline constexpr std::chrono::seconds kEndHold{3};

struct ViewerSettings {
    // How each viewer's film moves; ViewerPlaybackSettings() adds what a viewer does otherwise.
    tty::PlaybackSettings playback;
    // The colours every viewer gets; when not given, each viewer's terminal's (TerminalQuery).
    std::optional<tty::ColorDepth> colors;
    std::chrono::milliseconds stall{30000};
    InputLimitSettings input;
};

// What a viewer needs from the server that holds it.
class ViewerHost {
public:
    virtual EventLoop& Loop() = 0;
    virtual film::Film& GetFilm() = 0;
    // The screen every viewer in `state` sees, drawn once for all of them.
    virtual const tty::CellGrid& Drawing(const DrawnState& state) = 0;
    virtual const ViewerSettings& Settings() const = 0;
    // The viewer's connection is closed; the host forgets it (not before the loop's next turn).
    virtual void ViewerClosed(Viewer& viewer, const std::string& reason) = 0;
    // A frame was sent `lateness` after its deadline.
    virtual void FrameSent(EventLoop::Clock::duration lateness) = 0;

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

    void Start();
    void GiveBack(const std::string& reason);
    void Drop(const std::string& reason);

    bool Closed() const { return m_state == State::Closed; }
    const sockaddr_storage& Address() const { return m_address; }
    Clock::time_point ConnectedAt() const { return m_connectedAt; }
    std::size_t BytesSent() const { return m_bytesSent; }
    std::size_t BytesReceived() const { return m_bytesReceived; }
    std::size_t FramesSkipped() const { return m_framesSkipped; }
    WindowSize ScreenSize() const { return m_screen.Size(); }

private:
    enum class State { Playing, Leaving, HalfClosed, Closed };
    // While the index is incomplete, a viewer waiting for it looks again this often.
    static constexpr std::chrono::milliseconds kIndexWait{20};
    // After the viewer's end of file, how often a NUL (which terminals ignore) is sent when
    // nothing else is: a viewer that closed its connection whole answers it with a reset, so
    // it is dropped even while paused, and one that only half-closed sees nothing.
    static constexpr std::chrono::seconds kProbeEvery{1};

    void OnSocket(std::uint32_t events);
    void ReadInput();
    void OnFrameTimer(Clock::time_point deadline);
    void ScheduleFrame();
    void Draw();
    void Flush();
    void QueueRaw(std::string_view bytes);
    void UpdateStall();
    void UpdateWatch(bool force);
    void Finish(const std::string& reason);
    void CancelTimers();
    void OnKeys(const std::vector<tty::Key>& keys);
    void ScheduleEscape();
    void Probe();
    // false, and the viewer dropped, once it sent more negotiations than its limit.
    bool CountNegotiation();
    // Draws the viewer again in its terminal's depth, when that changed and --colors was not given.
    void ChooseDepth();
    std::size_t Queued() const { return m_queue.size() - m_queueSent; }

    // TelnetEvents
    void OnData(std::uint8_t byte) override;
    void OnNegotiation(std::uint8_t verb, std::uint8_t option) override;
    void OnWindowSize(WindowSize size) override;
    void OnTerminalType(std::string_view name) override;
    void OnEnvironment(EnvironmentKind kind, std::string_view name,
                       std::optional<std::string_view> value) override;
    void OnInterrupt() override;

    ViewerHost& m_host;
    int m_fd;
    sockaddr_storage m_address;
    Clock::time_point m_connectedAt;
    State m_state = State::Playing;
    TelnetParser m_parser{*this};
    OptionNegotiator m_negotiator;
    TerminalQuery m_terminalQuery;
    bool m_depthAnswered = false;  // an answer about the terminal came in this read
    InputLimits m_limits;
    tty::KeyDecoder m_keys;
    std::string m_typed;  // the bytes of one read, for the key decoder
    tty::Playback m_playback;
    bool m_help = false;
    std::string m_speedLabel;
    ViewerScreen m_screen;
    OwnDrawing m_ownDrawing;  // a recording's frames, drawn for this viewer
    std::string m_queue;
    std::size_t m_queueSent = 0;
    bool m_needsRedraw = false;
    bool m_wantWrite = false;
    bool m_peerClosed = false;  // the viewer sent its end of file: nothing more to read
    std::size_t m_drawnPosition = static_cast<std::size_t>(-1);
    bool m_drawnReady = false;  // the frame drawn last was there, not yet played ahead
    Clock::time_point m_lastDraw{};
    EventLoop::TimerId m_frameTimer = 0;
    EventLoop::TimerId m_stallTimer = 0;
    EventLoop::TimerId m_goodbyeTimer = 0;
    EventLoop::TimerId m_escapeTimer = 0;
    EventLoop::TimerId m_probeTimer = 0;
    std::string m_leaveReason;
    std::size_t m_bytesSent = 0;
    std::size_t m_bytesReceived = 0;
    std::size_t m_framesSkipped = 0;
};

}  // namespace tty::server
