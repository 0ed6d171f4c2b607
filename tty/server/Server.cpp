#include "Server.h"

#include "Screen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace zentrope::server {

namespace {
constexpr int kSendBuffer = 64 * 1024;
constexpr auto kAcceptRetry = std::chrono::milliseconds{100};

ListenAddress v4(const char* text, std::uint16_t port) {
    ListenAddress a;
    auto& sin = reinterpret_cast<sockaddr_in&>(a.address);
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    inet_pton(AF_INET, text, &sin.sin_addr);
    a.length = sizeof(sockaddr_in);
    return a;
}

ListenAddress v6(const char* text, std::uint16_t port) {
    ListenAddress a;
    auto& sin6 = reinterpret_cast<sockaddr_in6&>(a.address);
    sin6.sin6_family = AF_INET6;
    sin6.sin6_port = htons(port);
    inet_pton(AF_INET6, text, &sin6.sin6_addr);
    a.length = sizeof(sockaddr_in6);
    return a;
}

bool parsePort(std::string_view text, std::uint16_t& port) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

void logLine(std::ostream& log, const std::string& text) {
    log << "zentrope-tty: " << text << std::endl;
}
}  // namespace

bool parseListenAddress(const std::string& text, std::vector<ListenAddress>& out, std::string& error) {
    std::uint16_t port = 0;
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        if (!parsePort(text, port)) {
            error = "not a port: " + text;
            return false;
        }
        out.push_back(v4("127.0.0.1", port));
        ListenAddress loop6 = v6("::1", port);
        loop6.optional = true;
        out.push_back(loop6);
        return true;
    }
    std::string host = text.substr(0, colon);
    if (!parsePort(std::string_view(text).substr(colon + 1), port)) {
        error = "not a port: " + text.substr(colon + 1);
        return false;
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        ListenAddress a = v6("::", port);
        if (inet_pton(AF_INET6, host.c_str(), &reinterpret_cast<sockaddr_in6&>(a.address).sin6_addr) != 1) {
            error = "not a numeric IPv6 address: " + host;
            return false;
        }
        out.push_back(a);
        return true;
    }
    ListenAddress a = v4("0.0.0.0", port);
    if (inet_pton(AF_INET, host.c_str(), &reinterpret_cast<sockaddr_in&>(a.address).sin_addr) != 1) {
        error = "not a numeric address (IPv6 goes in brackets, names are not looked up): " + host;
        return false;
    }
    out.push_back(a);
    return true;
}

void LatenessHistogram::add(EventLoop::Clock::duration lateness) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(lateness).count();
    const auto bucket = static_cast<std::size_t>(std::clamp<long long>(us / 10, 0, kBuckets - 1));
    ++m_buckets[bucket];
    ++m_count;
}

void LatenessHistogram::merge(const std::array<std::uint64_t, kBuckets>& buckets) {
    for (std::size_t i = 0; i < kBuckets; ++i) {
        m_buckets[i] += buckets[i];
        m_count += buckets[i];
    }
}

double LatenessHistogram::quantileMicroseconds(double fraction) const {
    if (m_count == 0) return 0;
    const auto wanted = static_cast<std::uint64_t>(fraction * static_cast<double>(m_count));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < kBuckets; ++i) {
        seen += m_buckets[i];
        if (seen > wanted) return static_cast<double>(i + 1) * 10.0;  // the bucket's upper edge
    }
    return static_cast<double>(kBuckets) * 10.0;
}

Server::Server(Film& film, ServeSettings settings, std::ostream& log)
    : m_film(film),
      m_settings(std::move(settings)),
      m_log(log),
      m_addresses(m_settings.perAddress),
      m_drawing(film, m_settings.viewer.encoding) {}

Server::~Server() {
    m_viewers.clear();
    m_closed.clear();
    for (int fd : m_listeners) close(fd);
}

bool Server::listen(std::string& error) {
    std::uint16_t chosenPort = 0;  // with port 0, every address gets the port the first one got
    for (ListenAddress a : m_settings.listen) {
        const int family = a.address.ss_family;
        auto& port = family == AF_INET ? reinterpret_cast<sockaddr_in&>(a.address).sin_port
                                       : reinterpret_cast<sockaddr_in6&>(a.address).sin6_port;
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
            const int v6only = IN6_IS_ADDR_UNSPECIFIED(&sin6.sin6_addr) ? 0 : 1;
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
        }
        if (bind(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0 ||
            ::listen(fd, 128) != 0) {
            const int err = errno;
            close(fd);
            if (a.optional && (err == EADDRNOTAVAIL || err == EAFNOSUPPORT)) continue;
            error = "cannot listen on " + addressText(a.address) + ": " + std::strerror(err);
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
    if (m_listeners.empty()) {
        error = "no address to listen on";
        return false;
    }
    return true;
}

std::vector<std::string> Server::boundAddresses() const {
    std::vector<std::string> out;
    for (int fd : m_listeners) {
        sockaddr_storage a{};
        socklen_t length = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        out.push_back(addressText(a));
    }
    return out;
}

void Server::run() {
    for (int fd : m_listeners) {
        m_loop.watch(fd, EPOLLIN, [this, fd](std::uint32_t) { onAcceptable(fd); });
    }
    m_loop.onStopSignal([this](int signal) { stopServing(signal); });
    for (const std::string& a : boundAddresses()) logLine(m_log, "serving on " + a);
    if (!m_film.complete()) {
        // Indexing runs in slices between the loop's events, never in the way of a frame.
        std::function<void()> step = [this, &step] {
            m_indexTimer = 0;
            m_film.indexSome();
            if (!m_film.complete()) m_indexTimer = m_loop.setTimer(EventLoop::Clock::now(), step);
        };
        step();
        m_loop.run();
    } else {
        m_loop.run();
    }
    m_loop.cancelTimer(m_indexTimer);
    m_loop.cancelTimer(m_resumeTimer);
    m_loop.cancelTimer(m_collectTimer);
    m_viewers.clear();
    m_closed.clear();
}

void Server::onAcceptable(int listenFd) {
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
                if (!m_pauseLogged) logLine(m_log, std::string("accepting paused: ") + std::strerror(errno));
                m_pauseLogged = true;
                pauseAccepting();
            }
            return;
        }
        m_pauseLogged = false;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
        if (static_cast<int>(m_viewers.size()) >= m_settings.maxViewers) {
            reject(fd, address, "full, try later\r\n", "full");
            continue;
        }
        const AddressKey key = addressKeyOf(address);
        if (!m_addresses.admit(key)) {
            reject(fd, address, "too many connections from your address, try later\r\n",
                   "too many from the address");
            continue;
        }
        auto viewer = std::make_unique<Viewer>(*this, fd, address, EventLoop::Clock::now());
        Viewer* raw = viewer.get();
        m_viewers.emplace(raw, std::move(viewer));
        logLine(m_log, addressText(address) + " connected");
        raw->start();
    }
}

void Server::reject(int fd, const sockaddr_storage& address, std::string_view line, const char* why) {
    send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(fd, SHUT_WR);
    close(fd);
    logLine(m_log, addressText(address) + " refused: " + why);
}

void Server::pauseAccepting() {
    if (m_acceptPaused) return;
    m_acceptPaused = true;
    for (int fd : m_listeners) m_loop.change(fd, 0);
    m_resumeTimer = m_loop.setTimer(EventLoop::Clock::now() + kAcceptRetry, [this] {
        m_resumeTimer = 0;
        resumeAccepting();
    });
}

void Server::resumeAccepting() {
    if (!m_acceptPaused || m_stopping) return;
    m_acceptPaused = false;
    m_loop.cancelTimer(m_resumeTimer);
    m_resumeTimer = 0;
    for (int fd : m_listeners) m_loop.change(fd, EPOLLIN);
}

void Server::viewerClosed(Viewer& viewer, const std::string& reason) {
    auto it = m_viewers.find(&viewer);
    if (it == m_viewers.end()) return;
    m_addresses.release(addressKeyOf(viewer.address()));
    const std::chrono::duration<double> stayed = EventLoop::Clock::now() - viewer.connectedAt();
    std::ostringstream line;
    line << addressText(viewer.address()) << " left after " << std::fixed << std::setprecision(1)
         << stayed.count() << " s, " << viewer.bytesSent() << " bytes sent, " << viewer.bytesReceived()
         << " received";
    if (viewer.framesSkipped() > 0) line << ", " << viewer.framesSkipped() << " frames skipped";
    line << ": " << reason;
    logLine(m_log, line.str());
    // The viewer is in the middle of its own call: it is destroyed on the loop's next turn.
    m_closed.push_back(std::move(it->second));
    m_viewers.erase(it);
    if (m_collectTimer == 0) {
        m_collectTimer = m_loop.setTimer(EventLoop::Clock::now(), [this] {
            m_collectTimer = 0;
            collectClosed();
        });
    }
    if (m_acceptPaused) resumeAccepting();
}

void Server::collectClosed() {
    m_closed.clear();
    if (m_stopping && m_viewers.empty()) m_loop.stop();
}

void Server::stopServing(int signal) {
    if (m_stopping) return;
    m_stopping = true;
    logLine(m_log, std::string("stopping on ") + strsignal(signal));
    for (int fd : m_listeners) {
        m_loop.unwatch(fd);
        close(fd);
    }
    m_listeners.clear();
    std::vector<Viewer*> all;
    for (auto& [raw, owned] : m_viewers) all.push_back(raw);
    for (Viewer* v : all) v->giveBack("the server stopped");
    if (m_viewers.empty() && m_closed.empty()) m_loop.stop();
}

}  // namespace zentrope::server
