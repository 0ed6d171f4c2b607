#include "PlayerLoop.h"

#include "EventLoop.h"
#include "KeyActions.h"
#include "KeyDecoder.h"
#include "Playback.h"
#include "Screen.h"
#include "Signals.h"
#include "Terminal.h"
#include "View.h"

#include <langinfo.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace tty {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kIndexSliceBytes = 128 * 1024;
// How long the status line shows after a key when the frame fills the terminal.
constexpr std::chrono::seconds kStatusAfterKey{3};
// How long it shows what the film's reading kept of bytes its format does not allow, each time
// that grows; the end says it again, on standard error.
constexpr std::chrono::seconds kWarningShown{5};

Charset LocaleCharset() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)
               ? Charset::utf8
               : Charset::ascii;
}

// Where the key timings go when a benchmark asks for them: an inherited descriptor, never a file
// opened here.
int TimingFd() {
    const char* fd = std::getenv("ZENTROPE_TTY_TIMING_FD");
    return fd ? std::atoi(fd) : -1;
}

// A benchmark's way to ask for any frame (a key reaches only the tenths): an inherited socket
// that carries a frame number a line. Each is answered, on the same socket, with the
// microseconds from its read to the last write of the frame; and once the index has no work
// left (the keyframes are built), "built FRAMES" is told once.
int FrameRequestFd() {
    const char* fd = std::getenv("ZENTROPE_TTY_FRAME_FD");
    return fd ? std::atoi(fd) : -1;
}

PlaybackSettings LocalSettings(const Options& options) {
    PlaybackSettings settings;
    if (options.delayMs) {
        settings.delayUs = *options.delayMs * 1000;
        settings.overrideDurations = true;
    }
    settings.speed = options.speed;
    settings.loop = options.loop;
    return settings;
}

class Loop {
public:
    Loop(film::Film& film, const Options& options, int inFd, int outFd)
        : m_film(film),
          m_terminal(inFd, outFd),
          m_screen(
              80, 24, LocaleCharset(),
              options.colors.value_or(DepthFromEnvironment(std::getenv("COLORTERM"), std::getenv("TERM")))),
          m_playback(film, LocalSettings(options), Clock::now()),
          m_title(film.DisplayTitle()),
          m_timingFd(TimingFd()),
          m_frameFd(FrameRequestFd()) {
        m_view.SetScrolling(film.GetFormat() == film::Format::ansi);
    }

    int Run();
    // Why the film could not go on; empty when it ended otherwise.
    const std::string& Failure() const { return m_failure; }

private:
    void LoadFrame();
    void Relayout();
    StatusInfo Status() const;
    void Redraw(bool force);
    // After every event: the film moved on to now, shown, and the next wake-up set.
    void Update(bool force);
    void Leave(int code);
    void OnInput();
    void OnFrameRequest();
    void TellFrameRequester(const std::string& line);
    void OnKey(const Key& key, Clock::time_point now);
    bool StatusShown(Clock::time_point now) const;
    void OnSignal(int sig);
    void SuspendAndComeBack();
    Clock::time_point NextWake(Clock::time_point now) const;

    film::Film& m_film;
    EventLoop m_loop;
    Terminal m_terminal;
    Screen m_screen;
    View m_view;
    Playback m_playback;
    KeyDecoder m_keys;
    std::string m_title;
    std::string m_failure;
    std::uint64_t m_nShown = UINT64_MAX;
    bool m_bHelp = false;
    bool m_bLeaving = false;
    int m_nCode = 0;
    int m_nExitSignal = 0;
    EventLoop::TimerId m_wakeTimer = 0;
    EventLoop::TimerId m_indexTimer = 0;
    std::string m_lastStatus;
    bool m_bStatusHidden = false;
    Clock::time_point m_statusUntil{};
    std::string m_warning;  // the film's warning when last seen
    Clock::time_point m_warningUntil{};
    int m_timingFd;
    std::vector<std::uint32_t> m_keyTimesUs;
    int m_frameFd;
    std::string m_frameRequests;
    bool m_bBuiltTold = false;
};

void Loop::LoadFrame() {
    const std::uint64_t k = m_playback.Frame();
    // A frame that cannot be read at once (a long one) is played ahead in slices first.
    if (k == m_nShown || k >= m_film.FramesKnown() || !m_film.ReadsAtOnce(k)) return;
    film::Picture picture = m_film.ReadPicture(k);
    if (!picture.problem.empty()) {
        m_failure = std::move(picture.problem);
        return;
    }
    // A recording's theme reaches a terminal of 24-bit colour; any other keeps its own colours.
    if (const film::Theme* theme = m_film.GetTheme(); theme && m_screen.Depth() == ColorDepth::truecolor)
        film::ApplyTheme(picture, *theme);
    m_view.SetFrame(std::move(picture));
    if (!m_playback.Paused()) m_view.Follow();
    m_nShown = k;
}

void Loop::Relayout() {
    const auto size = m_terminal.Size().value_or(std::pair<int, int>{80, 24});
    m_screen.Resize(size.first, size.second);
}

StatusInfo Loop::Status() const {
    StatusInfo s = PlaybackStatus(m_film, m_playback, m_title);
    if (const std::optional<std::uint64_t> pending = m_playback.PendingFrame();
        pending && m_film.AllKnown()) {
        // A recording's keyframes are being built up to the frame asked for.
        s.message = "jump: playing ahead " +
                    std::to_string(static_cast<int>(m_film.ReadyFraction(*pending) * 100)) + "%";
    } else if (const std::optional<std::uint64_t> waited = m_playback.WaitedFrame();
               waited && *waited < m_film.FramesKnown()) {
        // Playing in order, a long frame is played ahead before it shows.
        s.message = "big frame " + std::to_string(static_cast<int>(m_film.ReadyFraction(*waited) * 100)) + "%";
    } else if (m_playback.JumpPending()) {
        s.message =
            "jump: reading ahead " + std::to_string(static_cast<int>(m_film.IndexedFraction() * 100)) + "%";
    } else if (!m_film.IndexProblem().empty()) {
        s.message = m_film.IndexProblem();
    } else if (Clock::now() < m_warningUntil) {
        s.message = m_film.IndexWarning();
    }
    return s;
}

void Loop::Redraw(bool force) {
    const StatusInfo status = Status();
    const bool showStatus = StatusShown(Clock::now());
    std::string key =
        View::StatusText(status, m_screen.Cols(), m_screen.GetCharset()) + (showStatus ? "+" : "-");
    if (!force && key == m_lastStatus) return;
    m_lastStatus = std::move(key);
    m_view.Draw(m_screen, status, m_bHelp, showStatus);
    m_screen.KeepBottomRows(showStatus ? 1 : 0);  // the film scrolls, never its status line
    m_screen.Flush(m_terminal);
}

void Loop::Leave(int code) {
    m_nCode = code;
    m_bLeaving = true;
    m_loop.Stop();
}

bool Loop::StatusShown(Clock::time_point now) const {
    if (m_bStatusHidden) return false;
    // A frame as tall as the terminal would lose its last row to the status line: then it shows
    // only while paused, at the end, or for a moment after a key.
    const bool fills = m_film.IsTerminalRecording() && m_view.BoxRows() >= m_screen.Rows();
    // And while a long frame is played ahead, which the status line tells.
    return !fills || m_playback.Paused() || m_playback.Finished() || m_playback.WaitedFrame() ||
           now < m_statusUntil;
}

void Loop::OnKey(const Key& key, Clock::time_point now) {
    if (m_bLeaving) return;
    m_statusUntil = now + kStatusAfterKey;
    const KeyOutcome outcome = ActOnKey(key, m_playback, m_bHelp, now);
    switch (outcome) {
        case KeyOutcome::quit:
            Leave(0);
            return;
        case KeyOutcome::suspend:
            SuspendAndComeBack();
            return;
        case KeyOutcome::toggleStatus:
            m_bStatusHidden = !m_bStatusHidden;
            return;
        case KeyOutcome::scrollUp:
        case KeyOutcome::scrollDown:
        case KeyOutcome::pageUp:
        case KeyOutcome::pageDown: {
            const int page = std::max(1, m_screen.Rows() - 1);
            const bool up = outcome == KeyOutcome::scrollUp || outcome == KeyOutcome::pageUp;
            const bool byPage = outcome == KeyOutcome::pageUp || outcome == KeyOutcome::pageDown;
            m_view.Scroll((up ? -1 : 1) * (byPage ? page : 1));
            return;
        }
        case KeyOutcome::none:
            return;
    }
}

void Loop::SuspendAndComeBack() {
    m_playback.Hold(Clock::now());
    m_terminal.Suspend();
    // Back after SIGCONT: the screen again, at the size it has now.
    m_terminal.Take();
    Relayout();
    m_playback.Resume(Clock::now());
    Redraw(true);
}

void Loop::OnSignal(int sig) {
    switch (sig) {
        case SIGTSTP:
            SuspendAndComeBack();
            break;
        case SIGCONT:
            // Continued after a stop we did not ask for: the shell may have reset the modes.
            if (m_terminal.Taken()) {
                m_terminal.Give();
                m_terminal.Take();
                m_screen.Invalidate();
                Redraw(true);
            }
            break;
        case SIGWINCH:
            Relayout();
            Redraw(true);
            break;
        default:  // one of the signals that end the program
            m_nExitSignal = sig;
            Leave(0);
            return;
    }
    Update(false);
}

void Loop::OnInput() {
    char buf[256];
    const ssize_t n = ::read(m_terminal.InFd(), buf, sizeof buf);
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        Leave(0);  // the terminal is gone
        return;
    }
    const Clock::time_point readAt = Clock::now();
    for (const Key& key : m_keys.Feed(std::string_view(buf, static_cast<std::size_t>(n)), readAt)) {
        OnKey(key, readAt);
        if (m_bLeaving) return;
    }
    Update(true);
    if (m_timingFd >= 0 && m_keyTimesUs.size() < 1'000'000) {
        m_keyTimesUs.push_back(static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - readAt).count()));
    }
}

void Loop::OnFrameRequest() {
    char buf[256];
    const ssize_t n = ::read(m_frameFd, buf, sizeof buf);
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        m_loop.Unwatch(m_frameFd);
        m_frameFd = -1;
        return;
    }
    const Clock::time_point readAt = Clock::now();
    m_frameRequests.append(buf, static_cast<std::size_t>(n));
    // A frame number is a few digits: a longer line is not a request, and is not kept.
    if (m_frameRequests.find('\n') == std::string::npos && m_frameRequests.size() > 64)
        m_frameRequests.clear();
    for (std::size_t end; (end = m_frameRequests.find('\n')) != std::string::npos;) {
        const std::uint64_t k = std::strtoull(m_frameRequests.c_str(), nullptr, 10);
        m_frameRequests.erase(0, end + 1);
        m_playback.JumpTo(k, readAt);
        Update(true);
        if (m_bLeaving) return;
        TellFrameRequester(
            std::to_string(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - readAt).count()) +
            "\n");
    }
}

void Loop::TellFrameRequester(const std::string& line) {
    if (m_frameFd >= 0 && ::write(m_frameFd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        m_loop.Unwatch(m_frameFd);
        m_frameFd = -1;
    }
}

Clock::time_point Loop::NextWake(Clock::time_point now) const {
    std::optional<Clock::time_point> wake = m_playback.NextDue();
    if (const auto esc = m_keys.Deadline()) wake = wake ? std::min(*wake, *esc) : *esc;
    if (now < m_statusUntil) wake = wake ? std::min(*wake, m_statusUntil) : m_statusUntil;
    if (!m_playback.Paused() && !m_playback.Finished()) {
        // The status line's clock shows tenths of a second.
        const std::uint64_t toNextTenth = 100000 - m_playback.ElapsedUs() % 100000;
        const auto tick = now + std::chrono::microseconds(static_cast<std::int64_t>(
                                    static_cast<double>(toNextTenth) / m_playback.Speed()));
        wake = wake ? std::min(*wake, tick) : tick;
    }
    return wake.value_or(Clock::time_point::max());
}

void Loop::Update(bool force) {
    if (m_bLeaving) return;
    const Clock::time_point now = Clock::now();
    for (const Key& key : m_keys.Expire(now)) {
        OnKey(key, now);
        if (m_bLeaving) return;
    }
    if (m_film.IndexWarning() != m_warning) {
        m_warning = m_film.IndexWarning();
        m_warningUntil = now + kWarningShown;
        m_statusUntil = std::max(m_statusUntil, m_warningUntil);
    }
    m_playback.Advance(now);
    if (m_film.AllKnown() && m_film.FramesKnown() == 0) {
        // The index ended without a frame: the film cannot be played.
        m_failure = m_film.IndexProblem().empty() ? "holds no frames" : m_film.IndexProblem();
        Leave(1);
        return;
    }
    if (m_playback.Finished()) {
        // A film whose index stopped on a problem ended early: it cannot go on.
        m_failure = m_film.IndexProblem();
        // ANSI art's finished picture stays, to be scrolled, until a key leaves.
        if (!m_failure.empty() || m_film.GetFormat() != film::Format::ansi) {
            Leave(m_failure.empty() ? 0 : 1);
            return;
        }
    }
    LoadFrame();
    if (!m_failure.empty()) {
        Leave(1);
        return;
    }
    // A warning waiting behind a message that comes first (a long frame played ahead, a jump)
    // keeps its whole time on the line for when that message is gone.
    if (now < m_warningUntil && Status().message != m_warning) {
        m_warningUntil = now + kWarningShown;
        m_statusUntil = std::max(m_statusUntil, m_warningUntil);
    }
    Redraw(force);
    if (m_terminal.Broken()) {
        Leave(1);
        return;
    }
    m_loop.CancelTimer(m_wakeTimer);
    m_wakeTimer = 0;
    const Clock::time_point wake = NextWake(now);
    if (wake != Clock::time_point::max()) {
        m_wakeTimer = m_loop.SetTimer(wake, [this] {
            m_wakeTimer = 0;
            Update(false);
        });
    }
    if (m_frameFd >= 0 && !m_bBuiltTold && !m_film.IndexWorkLeft()) {
        m_bBuiltTold = true;
        TellFrameRequester("built " + std::to_string(m_film.FramesKnown()) + "\n");
    }
    if (m_film.IndexWorkLeft() && m_indexTimer == 0) {
        // A slice of index between two turns of the loop.
        m_indexTimer = m_loop.SetTimer(now, [this] {
            m_indexTimer = 0;
            m_film.Index(kIndexSliceBytes);
            Update(false);
        });
    }
}

int Loop::Run() {
    // SIGTTOU and SIGTTIN stay out: the kernel must be able to stop a player in the background.
    std::vector<int> signals = EndingSignals();
    signals.insert(signals.end(), {SIGTSTP, SIGCONT, SIGWINCH});
    m_loop.OnSignals(signals, [this](int sig) { OnSignal(sig); });
    ::signal(SIGPIPE, SIG_IGN);
    if (!m_terminal.Take()) {
        std::fprintf(stderr, "zentrope-tty: cannot take the terminal: %s\n", std::strerror(errno));
        return 1;
    }
    m_loop.Watch(m_terminal.InFd(), EPOLLIN, [this](std::uint32_t) { OnInput(); });
    if (m_frameFd >= 0) m_loop.Watch(m_frameFd, EPOLLIN, [this](std::uint32_t) { OnFrameRequest(); });
    Relayout();
    LoadFrame();
    Redraw(true);
    Update(false);
    if (!m_bLeaving) m_loop.Run();
    m_loop.CancelTimer(m_wakeTimer);
    m_loop.CancelTimer(m_indexTimer);
    if (m_frameFd >= 0) m_loop.Unwatch(m_frameFd);
    m_terminal.Give();
    if (m_timingFd >= 0) {
        std::string out;
        for (const std::uint32_t us : m_keyTimesUs) out += std::to_string(us) + "\n";
        [[maybe_unused]] const ssize_t n = ::write(m_timingFd, out.data(), out.size());
    }
    // Die of the signal, as a program killed by it does, now that the terminal is back.
    if (m_nExitSignal != 0) EndBySignal(m_nExitSignal);
    if (m_terminal.Broken() || !m_failure.empty()) return 1;
    return m_nCode;
}

}  // namespace

StatusInfo PlaybackStatus(const film::Film& film, const Playback& playback, const std::string& title) {
    StatusInfo s;
    s.title = title;
    s.format = std::string(film::FormatName(film.GetFormat()));
    s.frame = playback.Frame();
    s.framesKnown = film.FramesKnown();
    s.allKnown = film.AllKnown();
    s.elapsedUs = playback.ElapsedUs();
    s.totalUs = playback.TotalUs();
    s.speed = SpeedLabel(playback.Speed());
    s.loop = playback.Loop();
    s.paused = playback.Paused();
    // The chapter the frame is in.
    const std::vector<film::Chapter>& chapters = film.Chapters();
    for (std::size_t i = chapters.size(); i-- > 0;) {
        if (chapters[i].frame <= s.frame) {
            s.chapter = "chapter " + std::to_string(i + 1) + " of " + std::to_string(chapters.size());
            if (!chapters[i].label.empty()) s.chapter += ": " + chapters[i].label;
            break;
        }
    }
    return s;
}

int RunPlayer(film::Film& film, const Options& options, int inFd, int outFd, std::string& failure) {
    try {
        Loop loop(film, options, inFd, outFd);
        const int code = loop.Run();
        failure = loop.Failure();
        return code;
    } catch (const std::runtime_error& e) {
        // The event loop's system calls failed; the terminal is given back by then.
        std::fprintf(stderr, "zentrope-tty: %s\n", e.what());
        return 1;
    }
}

}  // namespace tty
