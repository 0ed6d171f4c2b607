#include "PlayerLoop.h"

#include "KeyDecoder.h"
#include "Playback.h"
#include "Screen.h"
#include "Terminal.h"
#include "View.h"

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tty {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kIndexSliceBytes = 128 * 1024;
constexpr std::uint64_t kDefaultDelayMs = 30;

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

class Loop {
public:
    Loop(film::Film& film, const Options& options, int inFd, int outFd)
        : m_film(film),
          m_terminal(inFd, outFd),
          m_screen(
              80, 24, LocaleCharset(),
              options.colors.value_or(DepthFromEnvironment(std::getenv("COLORTERM"), std::getenv("TERM")))),
          m_playback(film, (options.delayMs ? *options.delayMs : kDefaultDelayMs) * 1000,
                     options.delayMs.has_value(), options.speed, options.loop),
          m_title(film.DisplayTitle()),
          m_timingFd(TimingFd()) {}

    int Run();

private:
    void LoadFrame();
    void Relayout();
    StatusInfo Status() const;
    void Redraw(bool force);
    // Returns false when the key leaves the program.
    bool HandleKey(const Key& key, Clock::time_point now);
    // Returns false when the signal ends the program (then m_nExitSignal is set).
    bool HandleSignal(int sig);
    void SuspendAndComeBack();
    int PollTimeoutMs(Clock::time_point now) const;

    film::Film& m_film;
    Terminal m_terminal;
    Screen m_screen;
    View m_view;
    Playback m_playback;
    KeyDecoder m_keys;
    std::string m_title;
    std::string m_frameProblem;
    std::uint64_t m_nShown = UINT64_MAX;
    bool m_bHelp = false;
    int m_signalFd = -1;
    int m_nExitSignal = 0;
    std::string m_lastStatus;
    int m_timingFd;
    std::vector<std::uint32_t> m_keyTimesUs;
};

void Loop::LoadFrame() {
    const std::uint64_t k = m_playback.Frame();
    if (k == m_nShown || k >= m_film.FramesKnown()) return;
    film::Picture picture = m_film.ReadPicture(k);
    m_frameProblem = std::move(picture.problem);
    m_view.SetFrame(std::move(picture));
    m_nShown = k;
}

void Loop::Relayout() {
    const auto size = m_terminal.Size().value_or(std::pair<int, int>{80, 24});
    m_screen.Resize(size.first, size.second);
}

StatusInfo Loop::Status() const {
    StatusInfo s = PlaybackStatus(m_film, m_playback, m_title);
    if (m_playback.JumpPending()) {
        s.message = "reading ahead for the jump: " +
                    std::to_string(static_cast<int>(m_film.IndexedFraction() * 100)) + "%";
    } else if (!m_frameProblem.empty()) {
        s.message = m_frameProblem;
    } else if (!m_film.IndexProblem().empty()) {
        s.message = m_film.IndexProblem();
    }
    return s;
}

void Loop::Redraw(bool force) {
    const StatusInfo status = Status();
    std::string key = View::StatusText(status, m_screen.Cols(), m_screen.GetCharset());
    if (!force && key == m_lastStatus) return;
    m_lastStatus = std::move(key);
    m_view.Draw(m_screen, status, m_bHelp);
    m_screen.Flush(m_terminal);
}

bool Loop::HandleKey(const Key& key, Clock::time_point now) {
    if (key.code == KeyCode::escape) return false;
    if (m_bHelp &&
        !(key.code == KeyCode::character && (key.ch == U'q' || key.ch == 0x03 || key.ch == 0x1A))) {
        m_bHelp = false;  // any key closes the help
        return true;
    }
    switch (key.code) {
        case KeyCode::right:
            m_playback.StepForward(now);
            return true;
        case KeyCode::left:
            m_playback.StepBack(now);
            return true;
        case KeyCode::home:
            m_playback.JumpHome(now);
            return true;
        case KeyCode::end:
            m_playback.JumpEnd(now);
            return true;
        case KeyCode::character:
            break;
        default:
            return true;
    }
    const char32_t c = key.ch;
    if (c == U'q' || c == U'Q' || c == 0x03) return false;
    if (c == 0x1A) {
        SuspendAndComeBack();
    } else if (c == U' ') {
        m_playback.TogglePause(now);
    } else if (c >= U'0' && c <= U'9') {
        m_playback.JumpTenth(static_cast<int>(c - U'0'), now);
    } else if (c == U'+' || c == U'=') {
        m_playback.Faster();
    } else if (c == U'-' || c == U'_') {
        m_playback.Slower();
    } else if (c == U'l' || c == U'L') {
        m_playback.ToggleLoop();
    } else if (c == U'?' || c == U'h') {
        m_bHelp = true;
    }
    return true;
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

bool Loop::HandleSignal(int sig) {
    switch (sig) {
        case SIGINT:
        case SIGTERM:
        case SIGHUP:
            m_nExitSignal = sig;
            return false;
        case SIGTSTP:
            SuspendAndComeBack();
            return true;
        case SIGCONT:
            // Continued after a stop we did not ask for: the shell may have reset the modes.
            if (m_terminal.Taken()) {
                m_terminal.Give();
                m_terminal.Take();
                m_screen.Invalidate();
                Redraw(true);
            }
            return true;
        case SIGWINCH:
            Relayout();
            Redraw(true);
            return true;
        default:
            return true;
    }
}

int Loop::PollTimeoutMs(Clock::time_point now) const {
    if (!m_film.AllKnown()) return 0;  // a slice of index between two looks
    std::optional<Clock::time_point> wake = m_playback.NextDue();
    if (const auto esc = m_keys.Deadline()) wake = wake ? std::min(*wake, *esc) : *esc;
    if (!m_playback.Paused() && !m_playback.Finished()) {
        // The status line's clock shows tenths of a second.
        const std::uint64_t toNextTenth = 100000 - m_playback.ElapsedUs() % 100000;
        const auto tick = now + std::chrono::microseconds(static_cast<std::int64_t>(
                                    static_cast<double>(toNextTenth) / m_playback.Speed()));
        wake = wake ? std::min(*wake, tick) : tick;
    }
    if (!wake) return -1;
    if (*wake <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count());
}

int Loop::Run() {
    m_signalFd = Terminal::InstallSignals();
    if (m_signalFd < 0) {
        std::fprintf(stderr, "zentrope-tty: cannot catch signals: %s\n", std::strerror(errno));
        return 1;
    }
    if (!m_terminal.Take()) {
        std::fprintf(stderr, "zentrope-tty: cannot take the terminal: %s\n", std::strerror(errno));
        return 1;
    }
    Relayout();
    LoadFrame();
    Redraw(true);
    int code = 0;
    bool running = true;
    while (running && !m_terminal.Broken()) {
        Clock::time_point now = Clock::now();
        for (const Key& key : m_keys.Expire(now)) running = running && HandleKey(key, now);
        m_playback.Advance(now);
        if (m_playback.Finished()) break;
        LoadFrame();
        Redraw(false);
        if (!running) break;

        pollfd fds[2] = {{m_terminal.InFd(), POLLIN, 0}, {m_signalFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, PollTimeoutMs(now));
        if (ready < 0 && errno != EINTR) {
            code = 1;
            break;
        }
        if (ready <= 0) {
            if (!m_film.AllKnown()) m_film.Index(kIndexSliceBytes);
            continue;
        }
        if (fds[1].revents & POLLIN) {
            unsigned char sigs[16];
            const ssize_t n = ::read(m_signalFd, sigs, sizeof sigs);
            for (ssize_t i = 0; i < n && running; ++i) running = HandleSignal(sigs[i]);
        }
        if (running && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[256];
            const ssize_t n = ::read(m_terminal.InFd(), buf, sizeof buf);
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                break;  // the terminal is gone
            }
            const Clock::time_point readAt = Clock::now();
            for (const Key& key : m_keys.Feed(std::string_view(buf, static_cast<std::size_t>(n)), readAt)) {
                if (!(running = HandleKey(key, readAt))) break;
            }
            if (running) {
                m_playback.Advance(readAt);
                LoadFrame();
                Redraw(true);
                if (m_timingFd >= 0 && m_keyTimesUs.size() < 1'000'000) {
                    m_keyTimesUs.push_back(static_cast<std::uint32_t>(
                        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - readAt)
                            .count()));
                }
            }
        }
    }
    m_terminal.Give();
    if (m_timingFd >= 0) {
        std::string out;
        for (const std::uint32_t us : m_keyTimesUs) out += std::to_string(us) + "\n";
        [[maybe_unused]] const ssize_t n = ::write(m_timingFd, out.data(), out.size());
    }
    if (m_nExitSignal != 0) {
        // Die of the signal, as a program killed by it does, now that the terminal is back.
        ::signal(m_nExitSignal, SIG_DFL);
        ::raise(m_nExitSignal);
    }
    if (m_terminal.Broken()) code = 1;
    return code;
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
    return s;
}

int RunPlayer(film::Film& film, const Options& options, int inFd, int outFd) {
    Loop loop(film, options, inFd, outFd);
    return loop.Run();
}

}  // namespace tty
