/*
 * Runs the server in a forked child, talks to it as a telnet client over loopback, and replays
 * what it drew onto a grid of cells. ServerProcess sends the child's standard error into a pipe
 * and reads it without blocking into m_log. It learns the bound host and port by waiting for the
 * "serving on " line, and later calls to Log, WaitForLog and Stop keep adding to that same text.
 * TelnetClient keeps one connected socket and adds everything it reads to m_received. ReadUntil
 * and WaitForClose call Pump in slices of at most 50 ms until a predicate holds, the deadline
 * passes or the server closes. ScreenModel first removes telnet commands and then interprets
 * cursor, erase, scroll-region and mode sequences plus UTF-8 text.
 */
#include "Loopback.h"

#include "Signals.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace tty::server::testing {

namespace {
using Clock = std::chrono::steady_clock;

// Clamps at 0 so poll never receives a negative timeout, which would make it wait without end.
int RemainingMs(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Accepts numeric addresses only, IPv4 first. length is set to the size of the matching struct so
// that connect and bind get the right size. On false, a is left zeroed.
bool FillAddress(const std::string& host, int port, sockaddr_storage& a, socklen_t& length) {
    a = {};
    auto& v4 = reinterpret_cast<sockaddr_in&>(a);
    if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof v4;
        return true;
    }
    auto& v6 = reinterpret_cast<sockaddr_in6&>(a);
    if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof v6;
        return true;
    }
    return false;
}
}  // namespace

ServerProcess::ServerProcess(std::function<MemoryFilm()> film, ServeSettings settings,
                             const std::string& address, std::function<void()> inChild) {
    // The pipe is made before fork so the child inherits its write end. dup2 clears close-on-exec
    // on descriptor 2, so that copy stays open in the child.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    std::vector<ListenAddress> listen;
    std::string error;
    // The address is parsed in the parent, so a bad address throws here instead of failing inside
    // the child.
    if (!ParseListenAddress(address, listen, error)) throw std::runtime_error(error);
    settings.listen = listen;
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork");
    if (m_pid == 0) {
        // Everything the server writes to std::cerr now reaches the parent's read end, and that
        // text is what m_log is built from.
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        // Runs before the film and the Server are built, so a limit lowered here already applies
        // to them.
        if (inChild) inChild();
        MemoryFilm theFilm = film();
        Server server(theFilm, settings, std::cerr);
        std::string why;
        if (!server.Listen(why)) {
            std::cerr << "zentrope-tty: " << why << std::endl;
            // _exit leaves the child without running the test process's exit handlers and static
            // destructors, so the child never returns into test code.
            _exit(1);
        }
        const int signal = server.Run();
        std::cerr << "zentrope-tty: stopped" << std::endl;
        // As the program does: the stop signals end it well, the others as themselves.
        if (signal != SIGINT && signal != SIGTERM && signal != SIGHUP) tty::EndBySignal(signal);
        _exit(0);
    }
    // The parent closes its copy of the write end, so once the child exits the read end reports
    // hang-up and WaitForLog can stop early.
    close(pipeFds[1]);
    m_logFd = pipeFds[0];
    // Non-blocking, so Log returns what has arrived without waiting for more.
    fcntl(m_logFd, F_SETFL, O_NONBLOCK);
    if (!WaitForLog("serving on ")) throw std::runtime_error("the server did not start: " + m_log);
    // "serving on 127.0.0.1:PORT" or "serving on [::1]:PORT"
    const std::size_t at = m_log.find("serving on ") + 11;
    const std::size_t end = m_log.find('\n', at);
    const std::string bound = m_log.substr(at, end - at);
    const std::size_t colon = bound.rfind(':');
    m_port = std::stoi(bound.substr(colon + 1));
    m_host = bound.substr(0, colon);
    if (!m_host.empty() && m_host.front() == '[') m_host = m_host.substr(1, m_host.size() - 2);
}

// Kills and reaps a child that Stop did not already reap, so no process or zombie outlives the
// object.
ServerProcess::~ServerProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_logFd >= 0) close(m_logFd);
}

// Drains the pipe until read returns 0 at end of file or -1 when nothing is waiting. The returned
// reference is to m_log, which later calls may extend.
const std::string& ServerProcess::Log() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(m_logFd, buffer, sizeof buffer)) > 0) m_log.append(buffer, static_cast<std::size_t>(n));
    return m_log;
}

// Polls for at most the time left. A hang-up with no readable data means the child closed standard
// error, so one last read decides the result instead of waiting out the deadline.
bool ServerProcess::WaitForLog(const std::string& text, milliseconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    while (Log().find(text) == std::string::npos) {
        const int left = RemainingMs(end);
        if (left == 0) return false;
        pollfd p{m_logFd, POLLIN, 0};
        if (poll(&p, 1, left) > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) {
            return Log().find(text) != std::string::npos;
        }
    }
    return true;
}

// Sends the signal once and then tries to reap every 10 ms. On success m_pid becomes -1 so the
// destructor won't signal a reused pid, and the log is drained one last time. SIGKILL gives 128 +
// 9 = 137. On timeout m_pid is kept, so the destructor still kills the child.
int ServerProcess::Stop(int signal, milliseconds deadline) {
    kill(m_pid, signal);
    const Clock::time_point end = Clock::now() + deadline;
    while (Clock::now() < end) {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_pid = -1;
            Log();
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        usleep(10000);
    }
    return -1;
}

// A one-space string shared by every blank fill in ScreenModel.
const std::string kBlankCell(1, ' ');

// Failure at any step leaves m_fd at -1 and Connected() false; nothing is thrown. The buffer size
// and the source address are set before connect. Port 0 for the source lets the system choose, and
// a failed bind is ignored.
TelnetClient::TelnetClient(const std::string& host, int port, int receiveBuffer, const char* source) {
    sockaddr_storage a;
    socklen_t length;
    if (!FillAddress(host, port, a, length)) return;
    m_fd = socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    if (receiveBuffer > 0) setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (source) {
        sockaddr_storage s{};
        socklen_t sl = 0;
        if (FillAddress(source, 0, s, sl)) bind(m_fd, reinterpret_cast<sockaddr*>(&s), sl);
    }
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), length) != 0) {
        close(m_fd);
        m_fd = -1;
        return;
    }
    // Non-blocking only after connect, so the connect itself waits for the handshake.
    fcntl(m_fd, F_SETFL, O_NONBLOCK);
}

TelnetClient::~TelnetClient() {
    if (m_fd >= 0) close(m_fd);
}

// Loops over partial sends. On EAGAIN it waits up to 100 ms for room and retries. Any other
// failure ends the send silently, e.g. after the server closed. MSG_NOSIGNAL keeps a closed peer
// from raising SIGPIPE in the test process.
void TelnetClient::Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            if (errno == EAGAIN) {
                pollfd p{m_fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void TelnetClient::ShutdownSending() {
    ::shutdown(m_fd, SHUT_WR);
}

// Each value goes out as a high and a low byte, and a byte equal to 0xff is doubled. For 80x24 the
// four value bytes are 0, 80, 0, 24; a width of 255 gives 0, 255, 255.
void TelnetClient::SendWindowSize(int columns, int rows) {
    std::string s = "\xff\xfa\x1f";
    for (int v : {columns, rows}) {
        for (int b : {v >> 8, v & 0xff}) {
            s.push_back(static_cast<char>(b));
            if (b == 0xff) s.push_back('\xff');
        }
    }
    // Closes the frame with the same two bytes Feed searches for to skip such a frame.
    s += "\xff\xf0";
    Send(s);
}

// Once m_eof is set it returns false at once. A poll timeout or error counts as still open.
// Otherwise it reads until nothing is left. A read of 0 is an orderly close, and bytes read before
// it are kept in m_received.
bool TelnetClient::Pump(milliseconds wait) {
    if (m_eof) return false;
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            m_received.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) m_eof = true;
        break;
    }
    return !m_eof;
}

// Waits at most 50 ms per Pump so the predicate is checked often. When the deadline passes or the
// connection ends, the predicate decides one last time, so bytes that arrived just before a close
// still count.
bool TelnetClient::ReadUntil(const std::function<bool()>& predicate, milliseconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    while (!predicate()) {
        const int left = RemainingMs(end);
        if (left == 0 || !Pump(milliseconds(std::min(left, 50)))) return predicate();
    }
    return true;
}

// Returns true only once Pump reports the close; after the deadline the loop gives up with false.
bool TelnetClient::WaitForClose(milliseconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    while (Pump(milliseconds(std::min(RemainingMs(end), 50)))) {
        if (RemainingMs(end) == 0) return false;
    }
    return true;
}

// The grid starts as columns times rows blank cells, and m_bottom starts as the last row, so the
// scroll region starts as the whole screen.
ScreenModel::ScreenModel(int columns, int rows)
    : m_columns(columns),
      m_rows(rows),
      m_cells(static_cast<std::size_t>(columns * rows), " "),
      m_bottom(rows - 1) {}

// at(r) points to the first cell of row r. Going up copies rows top+1 through bottom onto top
// through bottom-1 and blanks the bottom row. Going down uses move_backward, because the ranges
// overlap toward the end, and blanks the top row.
void ScreenModel::ScrollRegion(bool up) {
    const auto at = [this](int r) { return m_cells.begin() + static_cast<std::ptrdiff_t>(r) * m_columns; };
    if (up) {
        std::move(at(m_top + 1), at(m_bottom + 1), at(m_top));
        std::fill(at(m_bottom), at(m_bottom + 1), kBlankCell);
    } else {
        std::move_backward(at(m_top), at(m_bottom), at(m_bottom + 1));
        std::fill(at(m_top), at(m_top + 1), kBlankCell);
    }
}

void ScreenModel::Feed(const std::string& bytes) {
    // Telnet first: commands out, IAC IAC in as 0xFF, CR NUL as CR.
    std::string text;
    // First pass: removes telnet commands. A lone 0xff at the very end is dropped.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c != 0xff) {
            if (c == 0) continue;  // CR NUL is CR, and a terminal ignores a NUL anyway
            text.push_back(bytes[i]);
            continue;
        }
        if (i + 1 >= bytes.size()) break;
        const auto verb = static_cast<unsigned char>(bytes[i + 1]);
        if (verb == 0xff) {
            text.push_back('\xff');
            ++i;
        } else if (verb >= 251 && verb <= 254) {
            i += 2;
        } else if (verb == 250) {
            // Skips to the second byte of the closing pair. If the closing pair is missing,
            // everything after the command is dropped.
            const std::size_t se = bytes.find("\xff\xf0", i);
            i = se == std::string::npos ? bytes.size() : se + 1;
        } else {
            ++i;
        }
    }
    // Second pass: applies escape sequences, line controls and text to the grid.
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t j = i + 2;
            // Parameter bytes run from 0x20 to 0x3f; the first byte outside that range is the
            // final byte.
            while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20 &&
                   static_cast<unsigned char>(text[j]) <= 0x3f)
                ++j;
            // A sequence cut off at the end stops the whole pass. Callers in ProgramTest build a
            // new model from every byte received on each check, so a later check sees the sequence
            // complete.
            if (j >= text.size()) break;
            Control(text.substr(i + 2, j - i - 2), text[j]);
            i = j + 1;
            continue;
        }
        if (c == '\r') {
            m_c = 0;
            ++i;
            continue;
        }
        if (c == '\n') {  // at the region's bottom, the region scrolls
            // A line feed never changes the column. Below the region it only moves down, and stops
            // at the last row.
            if (m_r == m_bottom) {
                ScrollRegion(true);
            } else {
                m_r = std::min(m_r + 1, m_rows - 1);
            }
            ++i;
            continue;
        }
        if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == 'M') {  // reverse index
            // At the region's top, a reverse index scrolls the region down; elsewhere the cursor
            // moves up one row, never above row 0.
            if (m_r == m_top) {
                ScrollRegion(false);
            } else {
                m_r = std::max(m_r - 1, 0);
            }
            i += 2;
            continue;
        }
        std::size_t len = 1;
        const auto u = static_cast<unsigned char>(c);
        // The lead byte sets how many bytes make one cell. For example, a three-byte character
        // whose lead byte is 0xe2 is stored whole in one cell. The length never runs past the end
        // of the text, because substr clamps.
        if (u >= 0xf0)
            len = 4;
        else if (u >= 0xe0)
            len = 3;
        else if (u >= 0xc0)
            len = 2;
        // There is no wrapping. Past the last column, characters are dropped and the column keeps
        // growing until a CR or a cursor move.
        if (m_r < m_rows && m_c < m_columns)
            m_cells[static_cast<std::size_t>(m_r * m_columns + m_c)] = text.substr(i, len);
        ++m_c;
        i += len;
    }
}

void ScreenModel::Control(const std::string& params, char final) {
    // Positions are 1-based in the sequence and 0-based in the grid. sscanf leaves defaults it
    // can't read, so "" homes the cursor and "5" means row 5, column 1, before clamping to the
    // grid.
    if (final == 'H') {
        int r = 1, c = 1;
        std::sscanf(params.c_str(), "%d;%d", &r, &c);
        m_r = std::clamp(r - 1, 0, m_rows - 1);
        m_c = std::clamp(c - 1, 0, m_columns - 1);
    } else if (final == 'C') {
        // A count of 0 or less moves one column, like no count. The move stops at the last column.
        const int n = params.empty() ? 1 : std::max(std::atoi(params.c_str()), 1);
        m_c = std::min(m_c + n, m_columns - 1);
    } else if (final == 'J' && params == "2") {
        // A blank as a string, not a literal: GCC 12 at -O3 misreads assigning " " as an overlap.
        std::fill(m_cells.begin(), m_cells.end(), kBlankCell);
    } else if (final == 'r') {  // the scroll region, all rows without parameters; the cursor homes
        // The region is used only when 1 <= top < bottom <= rows. Anything else, including no
        // parameters, resets it to the whole screen.
        int top = 1, bottom = m_rows;
        std::sscanf(params.c_str(), "%d;%d", &top, &bottom);
        if (top >= 1 && top < bottom && bottom <= m_rows) {
            m_top = top - 1;
            m_bottom = bottom - 1;
        } else {
            m_top = 0;
            m_bottom = m_rows - 1;
        }
        m_r = m_c = 0;
    } else if (final == 'K') {
        // Erases from the cursor to the end of its row. With the cursor past the last column,
        // nothing is erased.
        for (int c = m_c; c < m_columns; ++c)
            m_cells[static_cast<std::size_t>(m_r * m_columns + c)] = kBlankCell;
    } else if (params == "?25" && (final == 'l' || final == 'h')) {
        m_cursorHidden = final == 'l';
    } else if (params == "?1049" && (final == 'l' || final == 'h')) {
        // Only records the mode; the cells are not switched to another screen.
        m_alternate = final == 'h';
    }
}

// Joins the cells as stored, so a row holding multibyte characters is longer in bytes than in
// columns.
std::string ScreenModel::Row(int r) const {
    std::string out;
    for (int c = 0; c < m_columns; ++c) out += m_cells[static_cast<std::size_t>(r * m_columns + c)];
    return out;
}

// Scans from the top, so the first matching row wins; {-1, -1} means no row holds the text.
std::pair<int, int> ScreenModel::Find(const std::string& text) const {
    for (int r = 0; r < m_rows; ++r) {
        const std::string line = Row(r);
        const std::size_t at = line.find(text);
        if (at != std::string::npos) return {r, static_cast<int>(at)};  // ASCII rows: bytes are columns
    }
    return {-1, -1};
}

// Binding a socket to ::1 with port 0 succeeds only where that address is configured. The socket
// is closed again at once.
bool HaveIpv6Loopback() {
    const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

}  // namespace tty::server::testing
