#include "Terminal.h"

#include "Screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tty {

Terminal::Terminal(int inFd, int outFd) : m_inFd(inFd), m_outFd(outFd) {}

Terminal::~Terminal() {
    Give();
}

bool Terminal::Take() {
    if (::tcgetattr(m_inFd, &m_saved) != 0) return false;
    // In the background, changing the modes stops us with SIGTTOU until the shell brings us to
    // the foreground, and the call is made again then. Setting the same modes first puts that
    // stop before anything is changed or written. The kernel decides, so a terminal that is not
    // our controlling one is taken at once, and a group no shell can bring back (its shell has
    // gone) gets EIO instead of a stop: the take fails rather than waiting forever.
    if (::tcsetattr(m_inFd, TCSANOW, &m_saved) != 0) return false;
    termios raw = m_saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(m_inFd, TCSAFLUSH, &raw) != 0) return false;
    m_bTaken = true;
    Write(Screen::EnterSequence());
    return true;
}

void Terminal::Give() {
    if (!m_bTaken) return;
    Write(Screen::LeaveSequence());
    ::tcsetattr(m_inFd, TCSAFLUSH, &m_saved);
    m_bTaken = false;
}

std::optional<std::pair<int, int>> Terminal::Size() const {
    winsize ws{};
    if (::ioctl(m_outFd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
    return std::pair<int, int>{ws.ws_col, ws.ws_row};
}

void Terminal::Write(std::string_view bytes) {
    while (!bytes.empty() && !m_bBroken) {
        const ssize_t n = ::write(m_outFd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                // A full output queue: wait for room rather than lose a frame's bytes.
                fd_set set;
                FD_ZERO(&set);
                FD_SET(m_outFd, &set);
                ::select(m_outFd + 1, nullptr, &set, nullptr, nullptr);
                continue;
            }
            m_bBroken = true;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Terminal::Suspend() {
    Give();
    struct sigaction sa {};
    struct sigaction saved {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTSTP, &sa, &saved);
    sigset_t tstp;
    sigset_t before;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, &before);  // stops here until SIGCONT
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::sigaction(SIGTSTP, &saved, nullptr);
}

}  // namespace tty
