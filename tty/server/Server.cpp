/*
 * Serves one film to every viewer over TCP, on one event loop. ParseListenAddress turns the
 * command line's address into ListenAddress entries, Listen binds them, and Run watches the
 * listeners, starts indexing the film in zero-delay timer slices, and turns an ending signal into
 * StopServing. OnAcceptable admits each connection within the total and per-address limits and
 * hands it to a Viewer, which reports back through ViewerClosed and FrameSent. A closed viewer is
 * only moved to m_closed and destroyed on a later turn of the loop. After StopServing, the loop
 * stops once no viewer is left, open or closed.
 */
#include "Server.h"

#include "LogTime.h"
#include "Screen.h"
#include "Signals.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace tty::server {

namespace {
// Set as SO_SNDBUF on every accepted viewer socket, refused ones included.
constexpr int kSendBuffer = 64 * 1024;
// After accepting is paused for lack of descriptors, the listeners are watched again after this
// long even if no viewer leaves.
constexpr auto kAcceptRetry = std::chrono::milliseconds{100};
// One slice of indexing between the loop's events: small enough never to delay a frame.
constexpr std::size_t kIndexSlice = 64 * 1024;

// Starts from a zeroed sockaddr_storage, so every field not set here stays zero.
ListenAddress V4(const char* text, std::uint16_t port) {
    ListenAddress a;
    auto& sin = reinterpret_cast<sockaddr_in&>(a.address);
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    inet_pton(AF_INET, text, &sin.sin_addr);
    a.length = sizeof(sockaddr_in);
    return a;
}

ListenAddress V6(const char* text, std::uint16_t port) {
    ListenAddress a;
    auto& sin6 = reinterpret_cast<sockaddr_in6&>(a.address);
    sin6.sin6_family = AF_INET6;
    sin6.sin6_port = htons(port);
    inet_pton(AF_INET6, text, &sin6.sin6_addr);
    a.length = sizeof(sockaddr_in6);
    return a;
}

// The whole text must be decimal digits with a value of at most 65535. "80a" fails because
// from_chars stops before the 'a', "70000" fails the range check, and an empty text fails.
bool ParsePort(std::string_view text, std::uint16_t& port) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

void LogLine(std::ostream& log, const std::string& text) {
    log << tty::IsoUtcTime(std::chrono::system_clock::now()) << " zentrope-tty: " << text << std::endl;
}
}  // namespace

bool ParseListenAddress(const std::string& text, std::vector<ListenAddress>& out, std::string& error) {
    std::uint16_t port = 0;
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        if (!ParsePort(text, port)) {
            error = "not a port: " + text;
            return false;
        }
        out.push_back(V4("127.0.0.1", port));
        ListenAddress loop6 = V6("::1", port);
        loop6.optional = true;
        out.push_back(loop6);
        return true;
    }
    // [ADDR]:PORT for IPv6, bracket first: the address holds colons of its own.
    const bool six = text.front() == '[';
    std::string host = text.substr(0, colon);
    if (six) {
        const std::size_t close = text.find(']');
        if (close == std::string::npos) {
            error = "no ] after the IPv6 address: " + text;
            return false;
        }
        // For example, "[::1]" alone: its last colon lies inside the brackets, so close is the
        // last character.
        if (close + 1 == text.size()) {
            error = text + " needs a port: " + text + ":PORT";
            return false;
        }
        // For "[::1]:8023", close is 4 and colon is 5, so host becomes "::1". Text between ']' and
        // the colon, as in "[::1]x:80", is refused.
        if (close + 1 != colon) {
            error = "not [ADDR]:PORT: " + text;
            return false;
        }
        host = text.substr(1, close - 1);
    } else if (text.find(':') != colon) {
        error = "an IPv6 address goes in brackets: [::1]:PORT";
        return false;
    }
    if (!ParsePort(std::string_view(text).substr(colon + 1), port)) {
        error = "not a port: " + text;
        return false;
    }
    // Starts from the wildcard address to set the family, port and length. inet_pton then
    // overwrites only the address bytes with `host`.
    ListenAddress a = six ? V6("::", port) : V4("0.0.0.0", port);
    void* bytes = six ? static_cast<void*>(&reinterpret_cast<sockaddr_in6&>(a.address).sin6_addr)
                      : static_cast<void*>(&reinterpret_cast<sockaddr_in&>(a.address).sin_addr);
    if (inet_pton(six ? AF_INET6 : AF_INET, host.c_str(), bytes) != 1) {
        error = six ? "not a numeric IPv6 address: " + host
                    : "not a numeric address (IPv6 goes in brackets, names are not looked up): " + host;
        return false;
    }
    out.push_back(a);
    return true;
}

// Buckets by whole tens of microseconds, clamped to 0..kBuckets-1. A lateness of 55 µs lands in
// bucket 5, a negative one in bucket 0, and anything from 99,990 µs up in the last bucket.
void LatenessHistogram::Add(EventLoop::Clock::duration lateness) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(lateness).count();
    const auto bucket = static_cast<std::size_t>(std::clamp<long long>(us / 10, 0, kBuckets - 1));
    ++m_buckets[bucket];
    ++m_count;
}

// Adds the counts to the buckets and to the total, so the total stays the sum of the buckets.
void LatenessHistogram::Merge(const std::array<std::uint64_t, kBuckets>& buckets) {
    for (std::size_t i = 0; i < kBuckets; ++i) {
        m_buckets[i] += buckets[i];
        m_count += buckets[i];
    }
}

// With wanted = floor(fraction × count), returns the upper edge of the first bucket whose running
// sum exceeds wanted. For 100 frames and fraction 0.99, wanted is 99, so the result is the edge of
// the bucket holding the slowest frame. A fraction of 1.0 is never exceeded and gives kBuckets ×
// 10.
double LatenessHistogram::QuantileMicroseconds(double fraction) const {
    if (m_count == 0) return 0;
    const auto wanted = static_cast<std::uint64_t>(fraction * static_cast<double>(m_count));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < kBuckets; ++i) {
        seen += m_buckets[i];
        if (seen > wanted) return static_cast<double>(i + 1) * 10.0;  // the bucket's upper edge
    }
    return static_cast<double>(kBuckets) * 10.0;
}

film::OpenOptions ServedOpenOptions(film::OpenOptions open, int maxViewers) {
    // At least one place, even for a maxViewers of zero or less.
    open.recordingPlaces = static_cast<std::size_t>(std::max(maxViewers, 1));
    return open;
}

// m_addresses is built from m_settings.perAddress, which only works because m_settings is declared
// before it in the class.
Server::Server(film::Film& film, ServeSettings settings, std::ostream& log)
    : m_film(film),
      m_settings(std::move(settings)),
      m_log(log),
      m_addresses(m_settings.perAddress),
      m_drawing(film) {}

Server::~Server() {
    // Viewers are destroyed before the listeners are closed.
    m_viewers.clear();
    m_closed.clear();
    for (int fd : m_listeners) close(fd);
}

bool Server::Listen(std::string& error) {
    std::uint16_t chosenPort = 0;  // with port 0, every address gets the port the first one got
    for (ListenAddress a : m_settings.listen) {
        const int family = a.address.ss_family;
        auto& port = family == AF_INET ? reinterpret_cast<sockaddr_in&>(a.address).sin_port
                                       : reinterpret_cast<sockaddr_in6&>(a.address).sin6_port;
        // Both port fields are in network byte order, so the copy needs no conversion.
        if (port == 0) port = chosenPort;
        const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            if (a.optional) continue;
            error = std::string("cannot open a socket: ") + std::strerror(errno);
            return false;
        }
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (family == AF_INET6) {
            // [::] takes both families; any other IPv6 address only its own.
            const auto& sin6 = reinterpret_cast<const sockaddr_in6&>(a.address);
            // IPV6_V6ONLY is set to 0 only for the unspecified address, so [::] also takes IPv4,
            // while [::1] takes only its own family.
            const int v6only = IN6_IS_ADDR_UNSPECIFIED(&sin6.sin6_addr) ? 0 : 1;
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
        }
        if (bind(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0 ||
            ::listen(fd, 128) != 0) {
            const int err = errno;
            close(fd);
            if (a.optional && (err == EADDRNOTAVAIL || err == EAFNOSUPPORT)) continue;
            error = "cannot listen on " + AddressText(a.address) + ": " + std::strerror(err);
            return false;
        }
        m_listeners.push_back(fd);
        if (chosenPort == 0) {
            sockaddr_storage bound{};
            socklen_t length = sizeof bound;
            getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
            chosenPort = bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                                    : reinterpret_cast<sockaddr_in6&>(bound).sin6_port;
        }
    }
    // Reached when every entry was optional and skipped.
    if (m_listeners.empty()) {
        error = "no address to listen on";
        return false;
    }
    return true;
}

// Empty once StopServing has closed the listeners.
std::vector<std::string> Server::BoundAddresses() const {
    std::vector<std::string> out;
    for (int fd : m_listeners) {
        sockaddr_storage a{};
        socklen_t length = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        out.push_back(AddressText(a));
    }
    return out;
}

// The order matters: the listeners and signals are watched before the loop runs, and the first
// index slice runs before it. After the loop returns, the pending timers are cancelled before the
// viewers are destroyed. Returns the signal StopServing recorded.
int Server::Run() {
    m_loop.SetTimerSlack(kFrameSlack);
    // Every viewer's socket, the listeners and the loop's own: what serving holds does not grow
    // with how many viewers came and went.
    m_loop.ReserveDescriptors(static_cast<std::size_t>(std::max(m_settings.maxViewers, 0)) +
                              m_listeners.size() + 8);
    for (int fd : m_listeners) {
        m_loop.Watch(fd, EPOLLIN, [this, fd](std::uint32_t) { OnAcceptable(fd); });
    }
    m_loop.OnSignals(tty::EndingSignals(), [this](int signal) { StopServing(signal); });
    for (const std::string& a : BoundAddresses()) LogLine(m_log, "serving on " + a);
    // Only the first slice runs here; the rest run through zero-delay timers, so the loop's other
    // events go between slices.
    if (m_film.IndexWorkLeft()) IndexSlice();
    m_loop.Run();
    m_loop.CancelTimer(m_indexTimer);
    m_loop.CancelTimer(m_resumeTimer);
    m_loop.CancelTimer(m_collectTimer);
    m_viewers.clear();
    m_closed.clear();
    return m_stopSignal;
}

// Each slice indexes kIndexSlice and then reschedules itself at now until no work is left. A film
// that ends up complete with no frames stops serving as if on SIGTERM, and keeps its reason in
// m_filmFailure.
void Server::IndexSlice() {
    m_indexTimer = 0;
    m_film.Index(kIndexSlice);
    if (m_film.AllKnown() && m_film.FramesKnown() == 0 && !m_stopping) {
        m_filmFailure = m_film.IndexProblem().empty() ? "holds no frames" : m_film.IndexProblem();
        LogLine(m_log, "the film " + m_filmFailure);
        StopServing(SIGTERM);
        return;
    }
    if (m_film.IndexWorkLeft())
        m_indexTimer = m_loop.SetTimer(EventLoop::Clock::now(), [this] { IndexSlice(); });
}

// Drains the listener's queue until accept fails. Stopping or pausing ends the drain early.
void Server::OnAcceptable(int listenFd) {
    while (!m_stopping && !m_acceptPaused) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd =
            accept4(listenFd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the pending connection stays queued, and accepting waits
                // for a viewer to leave (or a short while) instead of waking up for it again.
                if (!m_pauseLogged) LogLine(m_log, std::string("accepting paused: ") + std::strerror(errno));
                m_pauseLogged = true;
                PauseAccepting();
            }
            // EAGAIN and any other error end this drain; the listener stays watched.
            return;
        }
        // A successful accept ends the run of failures, so the next pause is logged again.
        m_pauseLogged = false;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
        // The total limit is checked before the address book, so a full server refuses without
        // counting the address.
        if (static_cast<int>(m_viewers.size()) >= m_settings.maxViewers) {
            Reject(fd, address, "full, try later\r\n", "full");
            continue;
        }
        const AddressKey key = AddressKeyOf(address);
        // Admit's count is given back by Release in ViewerClosed.
        if (!m_addresses.Admit(key)) {
            Reject(fd, address, "too many connections from your address, try later\r\n",
                   "too many from the address");
            continue;
        }
        // Inserted before Start, because Start may already call ViewerClosed, which needs the map
        // entry.
        auto viewer = std::make_unique<Viewer>(*this, fd, address, EventLoop::Clock::now());
        Viewer* raw = viewer.get();
        m_viewers.emplace(raw, std::move(viewer));
        LogLine(m_log, AddressText(address) + " connected");
        raw->Start();
    }
}

void Server::Reject(int fd, const sockaddr_storage& address, std::string_view line, const char* why) {
    // One non-blocking attempt; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(fd, SHUT_WR);
    close(fd);
    LogLine(m_log, AddressText(address) + " refused: " + why);
}

// Clears the listeners' interest, so a connection still queued does not wake the loop. The timer
// resumes accepting after kAcceptRetry, or ViewerClosed resumes it sooner.
void Server::PauseAccepting() {
    if (m_acceptPaused) return;
    m_acceptPaused = true;
    for (int fd : m_listeners) m_loop.Change(fd, 0);
    m_resumeTimer = m_loop.SetTimer(EventLoop::Clock::now() + kAcceptRetry, [this] {
        m_resumeTimer = 0;
        ResumeAccepting();
    });
}

void Server::ResumeAccepting() {
    // Accepting is never resumed while stopping, since the listeners are already closed.
    if (!m_acceptPaused || m_stopping) return;
    m_acceptPaused = false;
    // When the timer itself fired, it has already zeroed m_resumeTimer, so this cancels nothing.
    m_loop.CancelTimer(m_resumeTimer);
    m_resumeTimer = 0;
    for (int fd : m_listeners) m_loop.Change(fd, EPOLLIN);
}

// A viewer not in the map, such as one reporting a second time, is ignored. One zero-delay collect
// timer serves every viewer closed in the same turn.
void Server::ViewerClosed(Viewer& viewer, const std::string& reason) {
    auto it = m_viewers.find(&viewer);
    if (it == m_viewers.end()) return;
    m_addresses.Release(AddressKeyOf(viewer.Address()));
    const std::chrono::duration<double> stayed = EventLoop::Clock::now() - viewer.ConnectedAt();
    std::ostringstream line;
    line << AddressText(viewer.Address()) << " left after " << std::fixed << std::setprecision(1)
         << stayed.count() << " s, " << viewer.BytesSent() << " bytes sent, " << viewer.BytesReceived()
         << " received";
    if (viewer.FramesSkipped() > 0) line << ", " << viewer.FramesSkipped() << " frames skipped";
    line << ": " << reason;
    LogLine(m_log, line.str());
    // The viewer is in the middle of its own call: it is destroyed on the loop's next turn.
    m_closed.push_back(std::move(it->second));
    m_viewers.erase(it);
    if (m_collectTimer == 0) {
        m_collectTimer = m_loop.SetTimer(EventLoop::Clock::now(), [this] {
            m_collectTimer = 0;
            CollectClosed();
        });
    }
    // The departing viewer freed a descriptor, so accepting is tried again at once.
    if (m_acceptPaused) ResumeAccepting();
}

void Server::CollectClosed() {
    m_closed.clear();
    // While stopping, the last viewer's collection ends the loop.
    if (m_stopping && m_viewers.empty()) m_loop.Stop();
}

void Server::StopServing(int signal) {
    // Only the first signal is kept; later ones change nothing.
    if (m_stopping) return;
    m_stopping = true;
    m_stopSignal = signal;
    LogLine(m_log, std::string("stopping on ") + strsignal(signal));
    for (int fd : m_listeners) {
        m_loop.Unwatch(fd);
        close(fd);
    }
    m_listeners.clear();
    // The pointers are copied first, because GiveBack may call ViewerClosed, which erases from
    // m_viewers during the walk.
    std::vector<Viewer*> all;
    for (auto& [raw, owned] : m_viewers) all.push_back(raw);
    for (Viewer* v : all) v->GiveBack("the server stopped");
    // Otherwise CollectClosed stops the loop once the last viewer is gone.
    if (m_viewers.empty() && m_closed.empty()) m_loop.Stop();
}

}  // namespace tty::server
