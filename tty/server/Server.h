// Server: shows one film to everyone who connects, on one thread. It listens on numeric
// addresses only, admits viewers within the limits (how many at once, how many from one
// address), keeps the shared frame cache, writes one log line per connection and per
// disconnection, and on a stop signal gives every viewer's terminal back before it returns.
#pragma once

#include "AddressBook.h"
#include "EventLoop.h"
#include "ServedFilm.h"
#include "Viewer.h"

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zentrope::server {

struct ListenAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    bool optional = false;  // a default loopback this machine may not have (::1 without IPv6)
};

struct ServeSettings {
    std::vector<ListenAddress> listen;
    int maxViewers = 64;
    int perAddress = 4;
    ViewerSettings viewer;
};

// Parses "[ADDR:]PORT": PORT alone means 127.0.0.1 and ::1; ADDR is a numeric IPv4 address or
// a bracketed IPv6 one ("[::1]:8023", "[::]:8023" for every address of both families).
bool parseListenAddress(const std::string& text, std::vector<ListenAddress>& out, std::string& error);

// Lateness of sent frames, in buckets of 10 microseconds up to 100 ms (the last bucket holds the rest).
class LatenessHistogram {
public:
    static constexpr std::size_t kBuckets = 10000;
    void add(EventLoop::Clock::duration lateness);
    std::uint64_t count() const { return m_count; }
    // The lateness below which `fraction` of the frames were sent, in microseconds.
    double quantileMicroseconds(double fraction) const;
    const std::array<std::uint64_t, kBuckets>& buckets() const { return m_buckets; }
    void merge(const std::array<std::uint64_t, kBuckets>& buckets);

private:
    std::array<std::uint64_t, kBuckets> m_buckets{};
    std::uint64_t m_count = 0;
};

class Server final : public ViewerHost {
public:
    Server(Film& film, ServeSettings settings, std::ostream& log);
    ~Server();

    // Binds every address; false with `error` naming the address and the reason.
    bool listen(std::string& error);
    // The addresses actually bound (with the port the system chose for port 0), as text.
    std::vector<std::string> boundAddresses() const;
    // Serves until SIGINT, SIGTERM or SIGHUP; returns once every viewer is given back.
    void run();

    std::size_t viewerCount() const { return m_viewers.size(); }
    const LatenessHistogram& lateness() const { return m_lateness; }

private:
    void onAcceptable(int listenFd);
    void pauseAccepting();
    void resumeAccepting();
    void reject(int fd, const sockaddr_storage& address, std::string_view line, const char* why);
    void stopServing(int signal);
    void collectClosed();

    // ViewerHost
    EventLoop& loop() override { return m_loop; }
    Film& film() override { return m_film; }
    const tty::CellGrid& drawing(const DrawnState& state) override { return m_drawing.Drawing(state); }
    const ViewerSettings& viewerSettings() const override { return m_settings.viewer; }
    void viewerClosed(Viewer& viewer, const std::string& reason) override;
    void frameSent(EventLoop::Clock::duration lateness) override { m_lateness.add(lateness); }

    Film& m_film;
    ServeSettings m_settings;
    std::ostream& m_log;
    EventLoop m_loop;
    std::vector<int> m_listeners;
    bool m_acceptPaused = false;
    bool m_pauseLogged = false;  // one log line for a run of failed accepts
    bool m_stopping = false;
    EventLoop::TimerId m_resumeTimer = 0;
    EventLoop::TimerId m_collectTimer = 0;
    EventLoop::TimerId m_indexTimer = 0;
    AddressBook m_addresses;
    std::map<Viewer*, std::unique_ptr<Viewer>> m_viewers;
    std::vector<std::unique_ptr<Viewer>> m_closed;
    SharedDrawing m_drawing;
    LatenessHistogram m_lateness;
};

}  // namespace zentrope::server
