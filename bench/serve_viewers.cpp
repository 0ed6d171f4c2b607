// The telnet server under load, over loopback. The server runs in a child process (its CPU,
// memory and descriptors are its own), playing a count-line film at 15 frames a second, 80x23
// art whose every frame changes half its cells (the left half of each line), so each viewer's screen is
// 80x24. It reports from inside: frame Lateness (deadline to send) as a histogram, and on request its
// viewers, descriptors and heap in use (mallinfo2).
//
//   1. 500 viewers connected over 2 s, then 8 s of playing: lateness p99, server CPU, RSS.
//   2. The same with 50 of the 500 never reading (a small receive buffer, never read).
//   3. 10,000 connections opened and closed as fast as this client can: viewers, descriptors
//      and heap in use after them, against before them (after a warm-up of 3,000).
//   4. 100 viewers of a film in colour whose every cell changes colour every frame, 80x23 at 15
//      frames a second, each viewer at the default 256 colours: frames skipped for the viewers
//      (which all read), server CPU, and the bytes a second each viewer gets.
//   5. (with "recording FOLDER [MEGABYTES]") 100 viewers of the 2 GB asciicast of the recording
//      benchmarks, once its keyframes are built, each started at a different time (one every
//      100 ms, each jumping to its own tenth of the film): server CPU, and the memory they take.
//
// Prints one RESULT line a figure: figure, measured, target, met.
#include "Server.h"

#include "BenchCasts.h"
#include "Film.h"
#include "MemoryFilm.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tty::server;
using tty::EventLoop;
using Clock = std::chrono::steady_clock;

void RaiseOpenFileLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

std::string WriteFilm(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "count-film.txt";
    std::ofstream out(path, std::ios::binary);
    for (int k = 0; k < 300; ++k) {
        out << "1\n";  // one fifteenth of a second
        for (int r = 0; r < 23; ++r) {
            // The left half of each line changes every frame, the right half stays.
            std::string line(80, '#');
            for (int c = 0; c < 40; ++c)
                line[static_cast<std::size_t>(c)] = static_cast<char>('a' + (k + r + c) % 26);
            out << line << '\n';
        }
    }
    return path.string();
}

// A film in colour held in memory: 300 frames of 80x23 cells at 15 frames a second, each cell's
// foreground and background one of the 256 colours, every one of them different from the
// frame before.
class ColourFilm final : public CompleteFilm {
public:
    static constexpr int kCols = 80, kRows = 23, kFrames = 300;
    static constexpr std::uint64_t kFrameUs = 1000000 / 15;

    film::Format GetFormat() const override { return film::Format::count; }
    const std::string& Title() const override { return m_title; }
    std::uint64_t FramesKnown() const override { return kFrames; }
    film::Frame ReadFrame(std::uint64_t k) override {
        film::Frame frame;
        for (std::uint64_t r = 0; r < kRows; ++r)
            frame.lines.emplace_back(kCols, static_cast<char>('a' + (k + r) % 26));
        return frame;
    }
    film::Picture ReadPicture(std::uint64_t k) override {
        film::Picture picture;
        picture.rows.resize(kRows);
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                film::Cell cell;
                cell.text =
                    std::string(1, static_cast<char>('a' + (k + static_cast<std::uint64_t>(r + c)) % 26));
                const int colour =
                    static_cast<int>((k * 7 + static_cast<std::uint64_t>(r * kCols + c)) % 256);
                cell.style.foreground = film::Color::Indexed(colour);
                cell.style.background = film::Color::Indexed(255 - colour);
                picture.rows[static_cast<std::size_t>(r)].push_back(std::move(cell));
            }
        }
        return picture;
    }
    film::FrameTime TimeOf(std::uint64_t k) const override { return {k * kFrameUs, kFrameUs}; }

private:
    std::string m_title = "colour";
};

// What the server in the child plays: the count-line film at a path, or the film in colour.
using FilmMaker = std::function<std::unique_ptr<film::Film>()>;

FilmMaker CountFilmAt(const std::string& path) {
    return [path] {
        film::OpenOptions options;
        options.format = film::Format::count;
        options.lines = 23;
        film::OpenResult opened = film::OpenFilm(path, options);
        return std::move(opened.film);
    };
}

int CountDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n - 1;  // the iterator's own
}

struct Child {
    pid_t pid = -1;
    int reports = -1;  // what the server writes: one line a report
    int port = 0;
    std::string pending;

    std::string ReadLine(std::chrono::milliseconds deadline = std::chrono::milliseconds(20000)) {
        const Clock::time_point end = Clock::now() + deadline;
        while (pending.find('\n') == std::string::npos && Clock::now() < end) {
            char buffer[4096];
            const ssize_t n = read(reports, buffer, sizeof buffer);
            if (n > 0) {
                pending.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        const std::size_t at = pending.find('\n');
        if (at == std::string::npos) return "";
        std::string line = pending.substr(0, at);
        pending.erase(0, at + 1);
        return line;
    }
};

// The server in a child: it writes "PORT p", then every 200 ms "STATE viewers descriptors heap
// indexing" (indexing 1 while the film's index or keyframes have work left),
// and when stopped "LATENESS p50us p99us count". Its log goes to logPath, or nowhere.
Child StartServer(const FilmMaker& makeFilm, const std::string& logPath = "/dev/null") {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        close(fds[0]);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(log, 2);  // the log: one line per connection, 20,000 lines in the churn figure
        RaiseOpenFileLimit();
        const std::unique_ptr<film::Film> film = makeFilm();
        if (!film) _exit(1);
        ServeSettings settings;
        std::string error;
        ParseListenAddress("127.0.0.1:0", settings.listen, error);
        settings.maxViewers = 20000;
        settings.perAddress = 20000;
        settings.viewer.playback.loop = true;
        Server server(*film, settings, std::cerr);
        if (!server.Listen(error)) _exit(1);
        const std::string bound = server.BoundAddresses().front();
        const std::string portLine = "PORT " + bound.substr(bound.rfind(':') + 1) + "\n";
        if (write(fds[1], portLine.data(), portLine.size()) < 0) _exit(1);
        EventLoop& loop = static_cast<ViewerHost&>(server).Loop();
        std::function<void()> report = [&] {
            const std::string line =
                "STATE " + std::to_string(server.ViewerCount()) + " " + std::to_string(CountDescriptors()) +
                " " + std::to_string(mallinfo2().uordblks) + " " + (film->IndexWorkLeft() ? "1" : "0") + "\n";
            if (write(fds[1], line.data(), line.size()) < 0) _exit(1);
            loop.SetTimer(Clock::now() + std::chrono::milliseconds(200), report);
        };
        loop.SetTimer(Clock::now() + std::chrono::milliseconds(200), report);
        server.Run();
        const LatenessHistogram& h = server.Lateness();
        const std::string line = "LATENESS " + std::to_string(h.QuantileMicroseconds(0.5)) + " " +
                                 std::to_string(h.QuantileMicroseconds(0.99)) + " " +
                                 std::to_string(h.Count()) + "\n";
        if (write(fds[1], line.data(), line.size()) < 0) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    child.reports = fds[0];
    fcntl(child.reports, F_SETFL, O_NONBLOCK);
    const std::string first = child.ReadLine();
    if (first.rfind("PORT ", 0) != 0) {
        std::fprintf(stderr, "the server did not start\n");
        std::exit(1);
    }
    child.port = std::atoi(first.c_str() + 5);
    return child;
}

// The last STATE line the child wrote.
struct State {
    long viewers = -1, descriptors = -1, heap = -1, indexing = -1;
};
State LatestState(Child& child) {
    State state;
    // Reports come every 200 ms: read what is there, then wait for one more to be current.
    for (int i = 0; i < 2; ++i) {
        const std::string line = child.ReadLine();
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "STATE") in >> state.viewers >> state.descriptors >> state.heap >> state.indexing;
    }
    while (child.pending.find('\n') != std::string::npos) {
        std::istringstream in(child.ReadLine());
        std::string tag;
        in >> tag;
        if (tag == "STATE") in >> state.viewers >> state.descriptors >> state.heap >> state.indexing;
    }
    return state;
}

long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long total = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14 || i == 15) total += std::stol(f);
    }
    return total;
}

long StatusKb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}

double SelfCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int ConnectTo(int port, int receiveBuffer) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

void Result(const std::string& figure, const std::string& measured, const std::string& target, bool met) {
    std::printf("RESULT\t%s\t%s\t%s\t%s\n", figure.c_str(), measured.c_str(), target.c_str(),
                met ? "yes" : "no");
    std::fflush(stdout);
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The viewers' side of a figure: their sockets, those that read watched by one epoll set and read
// as data comes, the bytes counted while `counting`.
class Clients {
public:
    Clients() : m_epoll(epoll_create1(EPOLL_CLOEXEC)) {}
    ~Clients() {
        CloseAll();
        close(m_epoll);
    }
    Clients(const Clients&) = delete;
    Clients& operator=(const Clients&) = delete;

    void Add(int fd, bool reads) {
        m_fds.push_back(fd);
        if (!reads) return;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
    }
    // Reads whatever comes within timeoutMs.
    void Drain(int timeoutMs) {
        epoll_event events[256];
        const int n = epoll_wait(m_epoll, events, 256, timeoutMs);
        for (int i = 0; i < n; ++i) {
            ssize_t got;
            while ((got = recv(events[i].data.fd, m_buffer, sizeof m_buffer, 0)) > 0) {
                if (counting) bytes += static_cast<std::uint64_t>(got);
            }
        }
    }
    void CloseAll() {
        for (int fd : m_fds) close(fd);
        m_fds.clear();
    }
    std::size_t Count() const { return m_fds.size(); }

    bool counting = false;
    std::uint64_t bytes = 0;

private:
    int m_epoll;
    std::vector<int> m_fds;
    char m_buffer[65536];
};

// The frame lateness the server reports as it stops (p50 and p99 in microseconds, and the frames
// counted; -1 when it did not say), its viewers read meanwhile, then closed.
struct Lateness {
    double p50 = -1, p99 = -1;
    long count = 0;
};
Lateness StopServer(Child& child, Clients& clients) {
    kill(child.pid, SIGTERM);
    std::string line;
    while (!(line = child.ReadLine()).empty() && line.rfind("LATENESS", 0) != 0) clients.Drain(0);
    clients.CloseAll();
    waitpid(child.pid, nullptr, 0);
    Lateness lateness;
    std::sscanf(line.c_str(), "LATENESS %lf %lf %ld", &lateness.p50, &lateness.p99, &lateness.count);
    return lateness;
}

// What the viewers of a playing figure got, over the 8 s measured.
struct Playing {
    double serverCpu = 0;
    std::size_t connected = 0;
    std::size_t reading = 0;
    std::uint64_t bytesRead = 0;  // by the reading viewers, while measured
    double seconds = 0;
};

// Connects `viewers` (of which `notReading` never read) over 2 s, measures 8 s of playing, prints
// the lateness, CPU and RSS rows under `label`, and stops the server (which logs each viewer).
Playing PlayingFigure(const FilmMaker& makeFilm, const std::string& label, int viewers, int notReading,
                      const std::string& logPath = "/dev/null") {
    Child child = StartServer(makeFilm, logPath);
    Clients clients;
    Playing playing;
    // Connected over 2 s; the ones that never read are spread among the others.
    const Clock::time_point start = Clock::now();
    const int every = notReading > 0 ? viewers / notReading : 0;
    for (int i = 0; i < viewers; ++i) {
        const bool reads = every == 0 || i % every != every - 1;
        const int fd = ConnectTo(child.port, reads ? 0 : 4096);
        if (fd < 0) continue;
        clients.Add(fd, reads);
        if (reads) ++playing.reading;
        const Clock::time_point next = start + std::chrono::microseconds(2000000LL * (i + 1) / viewers);
        while (Clock::now() < next) clients.Drain(1);
    }
    // 8 s of playing, measured.
    const long ticks0 = CpuTicks(child.pid);
    const double self0 = SelfCpuSeconds();
    const Clock::time_point measureStart = Clock::now();
    clients.counting = true;
    while (Clock::now() - measureStart < std::chrono::seconds(8)) clients.Drain(5);
    clients.counting = false;
    playing.bytesRead = clients.bytes;
    const double seconds = std::chrono::duration<double>(Clock::now() - measureStart).count();
    const double serverCpu = static_cast<double>(CpuTicks(child.pid) - ticks0) /
                             static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    const double clientCpu = (SelfCpuSeconds() - self0) / seconds;
    const long rssKb = StatusKb(child.pid, "VmRSS");
    const long peakKb = StatusKb(child.pid, "VmHWM");
    const std::size_t connected = clients.Count();
    const auto [p50, p99, count] = StopServer(child, clients);

    Result("serve: " + label + ": frame lateness p99",
           Fixed(p99 / 1000.0, 2) + " ms (p50 " + Fixed(p50 / 1000.0, 2) + " ms, " + std::to_string(count) +
               " frames, " + std::to_string(connected) + " connected)",
           "< 5 ms", p99 >= 0 && p99 < 5000 && static_cast<int>(connected) == viewers);
    Result("serve: " + label + ": server CPU",
           Fixed(serverCpu * 100, 1) + " % of a core (this client: " + Fixed(clientCpu * 100, 1) + " %)",
           "<= 25 %", serverCpu <= 0.25);
    const long boundKb = 16 * 1024 + 16 * viewers;
    Result("serve: " + label + ": server RSS",
           std::to_string(rssKb / 1024) + " MB (peak " + std::to_string(peakKb / 1024) + " MB)",
           "<= " + std::to_string(boundKb / 1024) + " MB (16 MB + 16 KB a viewer)",
           peakKb > 0 && peakKb <= boundKb);
    playing.serverCpu = serverCpu;
    playing.connected = connected;
    playing.seconds = seconds;
    return playing;
}

std::string ViewersLabel(int viewers, int notReading) {
    return std::to_string(viewers) + " viewers" +
           (notReading ? ", " + std::to_string(notReading) + " never reading" : "");
}

// The frames the server skipped for its viewers, from the lines it logs as each one leaves
// ("..., 12 frames skipped: ..."), and how many left.
std::pair<long, int> SkippedFrames(const std::string& logPath) {
    std::ifstream log(logPath);
    long skipped = 0;
    int left = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.find(" left after ") == std::string::npos) continue;
        ++left;
        const std::size_t at = line.find(" frames skipped");
        if (at == std::string::npos) continue;
        const std::size_t from = line.rfind(", ", at);
        if (from != std::string::npos) skipped += std::atol(line.c_str() + from + 2);
    }
    return {skipped, left};
}

void ColourFigure(const std::string& folder) {
    constexpr int kViewers = 100;
    const std::string logPath = folder + "/colour.log";
    const std::string label = std::to_string(kViewers) + " viewers, every cell a new colour every frame";
    const Playing playing =
        PlayingFigure([] { return std::make_unique<ColourFilm>(); }, label, kViewers, 0, logPath);
    const auto [skipped, left] = SkippedFrames(logPath);
    Result("serve: " + label + ": frames skipped for viewers that read",
           std::to_string(skipped) + " (" + std::to_string(left) + " viewers logged leaving)", "0",
           skipped == 0 && left == kViewers);
    const double perViewer = playing.reading ? static_cast<double>(playing.bytesRead) /
                                                   static_cast<double>(playing.reading) / playing.seconds
                                             : 0;
    Result("serve: " + label + ": bytes a second each viewer gets",
           Fixed(perViewer / 1024, 0) + " KiB/s (256 colours, 80x24, 15 frames/s)", "(reported)",
           perViewer > 0);
}

// What malloc's rounding may move the heap in use by with nothing kept: a chunk is at least 32
// bytes and a multiple of 16, and a request may take a free chunk up to 16 bytes larger than it
// needs, so a difference of 16 or 48 bytes is a chunk split another way, not an allocation kept.
// One allocation kept per connection would be 320 KB.
constexpr long kMallocRounding = 64;

void ChurnFigure(const std::string& filmPath) {
    Child child = StartServer(CountFilmAt(filmPath));
    // Warm up: the loop's tables and the allocator reach their working size first (measured:
    // about 2.8 KB of one-time growth within the first 3,000 connections, none after).
    for (int i = 0; i < 3000; ++i) {
        const int fd = ConnectTo(child.port, 0);
        if (fd >= 0) close(fd);
    }
    State before;
    for (int i = 0; i < 50 && (before = LatestState(child)).viewers != 0; ++i) {
    }
    const Clock::time_point start = Clock::now();
    int done = 0;
    for (int i = 0; i < 10000; ++i) {
        const int fd = ConnectTo(child.port, 0);
        if (fd < 0) continue;
        close(fd);
        ++done;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    State after;
    for (int i = 0; i < 50 && (after = LatestState(child)).viewers != 0; ++i) {
    }
    kill(child.pid, SIGTERM);
    waitpid(child.pid, nullptr, 0);
    const long heapDelta = after.heap - before.heap;
    Result("serve: 10,000 connections opened and closed: left behind",
           std::to_string(after.viewers) + " viewers, " +
               std::to_string(after.descriptors - before.descriptors) + " descriptors, " +
               std::to_string(heapDelta) + " bytes of heap (" + std::to_string(done) + " in " +
               Fixed(seconds, 1) + " s)",
           "0 viewers, 0 descriptors, 0 bytes of heap (to malloc's rounding: at most 64 bytes in all)",
           done == 10000 && after.viewers == 0 && after.descriptors == before.descriptors &&
               heapDelta <= kMallocRounding);
}

void RecordingFigure(const std::string& castFolder, std::uint64_t megabytes) {
    constexpr int kViewers = 100;
    const bench::BenchCasts casts = bench::EnsureBenchCasts(castFolder, megabytes * 1000 * 1000);
    const std::string path = casts.large;
    Child child =
        StartServer([path] { return std::move(film::OpenFilm(path, ServedOpenOptions({}, kViewers)).film); });
    const Clock::time_point started = Clock::now();
    State state;
    while ((state = LatestState(child)).indexing != 0) {
        if (state.indexing < 0 || Clock::now() - started > std::chrono::minutes(15)) {
            std::fprintf(stderr, "the server did not build the keyframes in time\n");
            kill(child.pid, SIGKILL);
            waitpid(child.pid, nullptr, 0);
            return;
        }
    }
    const double buildSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    const long idleKb = StatusKb(child.pid, "VmRSS");
    const long idleHeap = state.heap;

    Clients clients;
    // One viewer every 100 ms, each sent to its own tenth: 100 positions, none the same.
    const Clock::time_point connectStart = Clock::now();
    for (int i = 0; i < kViewers; ++i) {
        const int fd = ConnectTo(child.port, 0);
        if (fd < 0) continue;
        clients.Add(fd, true);
        const char key = static_cast<char>('0' + i % 10);
        if (send(fd, &key, 1, MSG_NOSIGNAL) != 1) std::fprintf(stderr, "a viewer's key was not sent\n");
        const Clock::time_point next = connectStart + std::chrono::milliseconds(100 * (i + 1));
        while (Clock::now() < next) clients.Drain(1);
    }
    const long ticks0 = CpuTicks(child.pid);
    const Clock::time_point measureStart = Clock::now();
    clients.counting = true;
    while (Clock::now() - measureStart < std::chrono::seconds(8)) clients.Drain(5);
    clients.counting = false;
    const double seconds = std::chrono::duration<double>(Clock::now() - measureStart).count();
    const double serverCpu = static_cast<double>(CpuTicks(child.pid) - ticks0) /
                             static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    const long rssKb = StatusKb(child.pid, "VmRSS");
    const long peakKb = StatusKb(child.pid, "VmHWM");
    const State playing = LatestState(child);
    const std::size_t connected = clients.Count();
    const auto [p50, p99, count] = StopServer(child, clients);

    const std::string label = std::to_string(kViewers) + " viewers of the " +
                              Fixed(static_cast<double>(casts.largeBytes) / 1e9, 2) +
                              " GB cast, each started at a different time";
    std::printf("keyframes built %.0f s after the server started; %zu viewers connected, %.0f KiB/s each\n",
                buildSeconds, connected,
                connected == 0
                    ? 0.0
                    : static_cast<double>(clients.bytes) / 1024 / seconds / static_cast<double>(connected));
    Result("serve: " + label + ": server CPU",
           Fixed(serverCpu * 100, 1) + " % of a core (lateness p99 " + Fixed(p99 / 1000.0, 2) + " ms, " +
               std::to_string(count) + " frames)",
           "<= 25 %", serverCpu <= 0.25 && static_cast<int>(connected) == kViewers);
    const double perViewerKb = static_cast<double>(rssKb - idleKb) / kViewers;
    std::printf("RESULT\tserve: %s: memory\t%s\t(reported)\tn/a\n", label.c_str(),
                (std::to_string(rssKb / 1024) + " MB RSS (peak " + std::to_string(peakKb / 1024) + " MB; " +
                 std::to_string(idleKb / 1024) + " MB before the viewers, " + Fixed(perViewerKb, 0) +
                 " KB a viewer; heap " + std::to_string((playing.heap - idleHeap) / 1024 / kViewers) +
                 " KB a viewer)")
                    .c_str());
}

// mallinfo2() counts the chunks malloc keeps in its per-thread cache as in use, so the heap in
// use would move by a few KB with whatever the last frees happened to be (measured: 2.3 to 2.8 KB
// either way, never growing). The churn figure runs in a process of its own with that cache off,
// so the heap it reports is what the server really holds.
constexpr const char* kNoMallocCache = "glibc.malloc.tcache_count=0";

void ExecSelfWithoutMallocCache(char** argv) {
    setenv("GLIBC_TUNABLES", kNoMallocCache, 1);
    execv("/proc/self/exe", argv);
    std::perror("execv");
    std::exit(1);
}

bool MallocCacheIsOff() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && std::string(tunables).find(kNoMallocCache) != std::string::npos;
}

void RunChurnFigureInItsOwnProcess(const char* self) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        char churn[] = "churn";
        char* args[] = {const_cast<char*>(self), churn, nullptr};
        ExecSelfWithoutMallocCache(args);
    }
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const bool churnOnly = argc > 1 && std::string(argv[1]) == "churn";
    if (churnOnly && !MallocCacheIsOff()) ExecSelfWithoutMallocCache(argv);
    signal(SIGPIPE, SIG_IGN);
    RaiseOpenFileLimit();
    char folderTemplate[] = "/tmp/zentrope-bench-serve-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (!folder) return 1;
    const std::string film = WriteFilm(folder);
    // A count of viewers alone runs the first figure with that many, "churn" the last figure alone
    // (to explore, not for the table).
    if (churnOnly) {
        ChurnFigure(film);
    } else if (argc > 2 && std::string(argv[1]) == "recording") {
        RecordingFigure(argv[2], argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 2000);
    } else if (argc > 1 && std::string(argv[1]) == "colour") {
        ColourFigure(folder);
    } else if (argc > 1) {
        const int viewers = std::atoi(argv[1]);
        PlayingFigure(CountFilmAt(film), ViewersLabel(viewers, 0), viewers, 0);
    } else {
        PlayingFigure(CountFilmAt(film), ViewersLabel(500, 0), 500, 0);
        PlayingFigure(CountFilmAt(film), ViewersLabel(500, 50), 500, 50);
        ColourFigure(folder);
        RunChurnFigureInItsOwnProcess(argv[0]);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
