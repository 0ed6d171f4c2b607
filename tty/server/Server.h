// Server: shows one film to everyone who connects, on one thread. It listens on numeric
// addresses only, admits viewers within the limits (how many at once, how many from one
// address), keeps the shared frame cache, writes one log line per connection and per
// disconnection, and on a signal that ends the process gives every viewer's terminal back
// before it returns. Indexing runs in slices between the loop's events.
#pragma once

#include "AddressBook.h"
#include "Viewer.h"

#include "EventLoop.h"
#include "Film.h"

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tty::server {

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
bool ParseListenAddress(const std::string& text, std::vector<ListenAddress>& out, std::string& error);

// Lateness of sent frames, in buckets of 10 microseconds up to 100 ms (the last bucket holds the rest).
class LatenessHistogram {
public:
    static constexpr std::size_t kBuckets = 10000;
    void Add(EventLoop::Clock::duration lateness);
    std::uint64_t Count() const { return m_count; }
    // The lateness below which `fraction` of the frames were sent, in microseconds.
    double QuantileMicroseconds(double fraction) const;
    const std::array<std::uint64_t, kBuckets>& Buckets() const { return m_buckets; }
    void Merge(const std::array<std::uint64_t, kBuckets>& buckets);

private:
    std::array<std::uint64_t, kBuckets> m_buckets{};
    std::uint64_t m_count = 0;
};

// How a film is opened to be served: a recording keeps a place to play on from for each viewer
// the server takes (within the film's own memory bound), so that viewers far apart each play on
// instead of replaying from a keyframe at every frame.
film::OpenOptions ServedOpenOptions(film::OpenOptions open, int maxViewers);

class Server final : public ViewerHost {
public:
    // How late a viewer's frame may go out so that frames due close together go out on one
    // wake-up of the loop, far within what a viewer sees.
    static constexpr EventLoop::Clock::duration kFrameSlack = std::chrono::milliseconds{2};

    Server(film::Film& film, ServeSettings settings, std::ostream& log);
    ~Server();

    // Binds every address; false with `error` naming the address and the reason.
    bool Listen(std::string& error);
    // The addresses actually bound (with the port the system chose for port 0), as text.
    std::vector<std::string> BoundAddresses() const;
    // Serves until a signal that ends the process (tty::EndingSignals()); returns it once every
    // viewer is given back.
    int Run();
    // Why the film could not be served, when its index ended without a frame once serving had
    // begun (the opening reads only a bounded start of it); empty otherwise.
    const std::string& FilmFailure() const { return m_filmFailure; }

    std::size_t ViewerCount() const { return m_viewers.size(); }
    const LatenessHistogram& Lateness() const { return m_lateness; }

private:
    void OnAcceptable(int listenFd);
    void PauseAccepting();
    void ResumeAccepting();
    void Reject(int fd, const sockaddr_storage& address, std::string_view line, const char* why);
    void StopServing(int signal);
    void IndexSlice();
    void CollectClosed();

    // ViewerHost
    EventLoop& Loop() override { return m_loop; }
    film::Film& GetFilm() override { return m_film; }
    const tty::CellGrid& Drawing(const DrawnState& state) override { return m_drawing.Drawing(state); }
    const ViewerSettings& Settings() const override { return m_settings.viewer; }
    void ViewerClosed(Viewer& viewer, const std::string& reason) override;
    void FrameSent(EventLoop::Clock::duration lateness) override { m_lateness.Add(lateness); }

    film::Film& m_film;
    ServeSettings m_settings;
    std::ostream& m_log;
    EventLoop m_loop;
    std::vector<int> m_listeners;
    bool m_acceptPaused = false;
    bool m_pauseLogged = false;  // one log line for a run of failed accepts
    bool m_stopping = false;
    int m_stopSignal = 0;
    std::string m_filmFailure;
    EventLoop::TimerId m_resumeTimer = 0;
    EventLoop::TimerId m_collectTimer = 0;
    EventLoop::TimerId m_indexTimer = 0;
    AddressBook m_addresses;
    std::map<Viewer*, std::unique_ptr<Viewer>> m_viewers;
    std::vector<std::unique_ptr<Viewer>> m_closed;
    SharedDrawing m_drawing;
    LatenessHistogram m_lateness;
};

}  // namespace tty::server
