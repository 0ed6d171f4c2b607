// zentrope-tty on a large asciicast v2 recording (2 GB by default, 80x24: full-screen redraws in
// colour mixed with scrolling text) and a 1 KB one with the same first frame, through a
// pseudo-terminal, with the peers that play the same files beside it in the same run:
//
//   1. a jump to a random frame, and a step back from it, once the keyframes are built: the
//      program's own time from the request (a frame asked for on ZENTROPE_TTY_FRAME_FD, the
//      Left key) to the last write of the answer, p99 over 200 frames of each;
//   2. peak resident memory playing the large cast, then jumping to its end, beyond the 1 KB
//      cast's; beside it termplay's peak on the same file (it reads asciicast v2 itself), and
//      asciinema play --speed 1000's over 10 s;
//   3. the first frame on screen, large / 1 KB, medians of alternating pairs; beside it
//      asciinema play's on both files;
//   4. the CPU of playing a cast of 30 events a second, each rewriting a tenth of the cells in
//      new colours, for 30 s, the terminal drained.
//
// usage: bench_tty_recording PATH-TO-zentrope-tty CAST-FOLDER [MEGABYTES [FIGURE]]
// The casts are made in CAST-FOLDER, or reused from it when one of the same size is there.
// FIGURE (first, cpu, jump or memory) runs that one alone.
#include "BenchCasts.h"
#include "BenchSupport.h"
#include "PtyRun.h"
#include "TempFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::PtyRun;

constexpr const char* kAsciinema = "/usr/bin/asciinema";
constexpr const char* kTermplay = "/usr/bin/termplay";

// The lines a descriptor gives, read as they come.
class LineReader {
public:
    explicit LineReader(int fd) : m_fd(fd) {}
    // The next line, or "" when none came before the deadline; run drained meanwhile.
    std::string Next(PtyRun& run, int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const std::size_t at = m_pending.find('\n');
            if (at != std::string::npos) {
                std::string line = m_pending.substr(0, at);
                m_pending.erase(0, at + 1);
                return line;
            }
            if (Clock::now() >= end) return "";
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0) {
                char buf[4096];
                const ssize_t n = ::read(m_fd, buf, sizeof buf);
                if (n <= 0) return "";
                m_pending.append(buf, static_cast<std::size_t>(n));
            } else {
                run.Drain(1);
            }
        }
    }

private:
    int m_fd;
    std::string m_pending;
};

std::vector<double> ReadNumbers(int fd) {
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    std::vector<double> numbers;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        numbers.push_back(std::stod(text.substr(at, end - at)));
    return numbers;
}

std::string Size(const bench::BenchCasts& casts) {
    return bench::Format("%.2f GB cast, %llu events", static_cast<double>(casts.largeBytes) / 1e9,
                         static_cast<unsigned long long>(casts.largeEvents));
}

// 1. Jumps and steps back once the keyframes are built.
void JumpFigure(const std::string& program, const bench::BenchCasts& casts) {
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        throw std::runtime_error("socketpair");
    int timing[2];
    if (::pipe2(timing, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<double> jumpUs, backUs;
    std::uint64_t frames = 0;
    double buildSeconds = 0;
    {
        PtyRun run(program, {casts.large}, 80, 25, timing[1], channel[1]);
        ::close(timing[1]);
        ::close(channel[1]);
        if (!run.ReadUntil(bench::kCastFirstFrameEnd)) throw std::runtime_error("no first frame");
        run.Send(" ");  // paused: only the answers write
        LineReader answers(channel[0]);
        const std::string built = answers.Next(run, 15 * 60 * 1000);
        if (built.rfind("built ", 0) != 0) throw std::runtime_error("the keyframes were not built in time");
        buildSeconds = bench::MillisecondsBetween(run.start, Clock::now()) / 1000;
        frames = std::strtoull(built.c_str() + 6, nullptr, 10);
        std::uint32_t seed = 17;
        for (int i = 0; i < 200; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint64_t k = 1 + (static_cast<std::uint64_t>(seed) << 16 ^ seed) % (frames - 1);
            bench::WriteAllTo(channel[0], std::to_string(k) + "\n");
            const std::string us = answers.Next(run, 10000);
            if (us.empty()) throw std::runtime_error("a jump was not answered");
            jumpUs.push_back(std::stod(us));
            run.Send("\x1b[D");  // Left: a step back from it
            run.Drain(3);
            run.Drain(1);
        }
        run.Send("q");
        run.Wait(30);
        backUs = ReadNumbers(timing[0]);
        ::close(timing[0]);
        ::close(channel[0]);
        if (!backUs.empty()) backUs.erase(backUs.begin());  // the pause
    }
    const bench::Summary j = bench::Summarise(jumpUs), b = bench::Summarise(backUs);
    std::printf("keyframes built %.0f s after start (%llu frames)\n", buildSeconds,
                static_cast<unsigned long long>(frames));
    std::printf("jumps: %zu, median %.2f ms, p99 %.2f ms, max %.2f ms\n", j.count, j.median / 1000,
                j.p99 / 1000, j.max / 1000);
    std::printf("steps back: %zu, median %.2f ms, p99 %.2f ms, max %.2f ms\n", b.count, b.median / 1000,
                b.p99 / 1000, b.max / 1000);
    const bool met = j.count >= 200 && b.count >= 200 && j.p99 <= 50000 && b.p99 <= 50000;
    bench::PrintResult(
        "recording: a jump to a random frame / a step back from it, request to last write, p99 (" +
            Size(casts) + ")",
        bench::Format("%.1f ms / %.1f ms (%zu / %zu frames; median %.1f / %.1f ms)", j.p99 / 1000,
                      b.p99 / 1000, j.count, b.count, j.median / 1000, b.median / 1000),
        "<= 50 ms over >= 200 frames", bench::YesNo(met));
}

// The peak resident memory of a peer playing path: it runs until its memory has not grown for
// 3 s (or for `seconds` when given), then it is ended.
long PeerPeakKb(const std::string& program, std::vector<std::string> args, int seconds) {
    PtyRun run(program, std::move(args), 80, 25);
    long last = 0;
    auto grew = Clock::now();
    const auto end = Clock::now() + std::chrono::seconds(seconds > 0 ? seconds : 600);
    while (Clock::now() < end) {
        run.Drain(100);
        const long now = bench::ResidentKb(run.Pid());
        if (now < 0) break;  // it ended
        if (now > last) {
            last = now;
            grew = Clock::now();
        }
        if (seconds <= 0 && Clock::now() - grew > std::chrono::seconds(3)) break;
    }
    return run.Kill().ru_maxrss;
}

// 2. Memory against the 1 KB cast's, and the peers'.
void MemoryFigure(const std::string& program, const bench::BenchCasts& casts) {
    long rss[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        PtyRun run(program, {i ? casts.large : casts.small}, 80, 25);
        if (!run.ReadUntil(bench::kCastFirstFrameEnd)) throw std::runtime_error("no first frame");
        run.Send("\x1b[F");  // End: the program ends by itself once it has shown the last frame
        const auto t0 = Clock::now();
        rss[i] = run.Wait(15 * 60).ru_maxrss;
        std::printf("memory: %s: peak RSS %ld KiB, ended %.0f ms after End\n", i ? "large cast" : "1 KB cast",
                    rss[i], bench::MillisecondsBetween(t0, Clock::now()));
    }
    const double allowedKb = 24 * 1024 + 8.0 * static_cast<double>(casts.largeEvents) / 1024;
    const double extraKb = static_cast<double>(rss[1] - rss[0]);
    bench::PrintResult(
        "recording: peak RSS playing the large cast then jumping to its end, beyond the 1 KB cast's",
        bench::Format("%.1f MiB more (%ld vs %ld KiB)", extraKb / 1024, rss[1], rss[0]),
        bench::Format("<= 24 MiB + 8 B an event = %.1f MiB", allowedKb / 1024),
        bench::YesNo(extraKb <= allowedKb));

    const long termplayKb = PeerPeakKb(kTermplay, {"-f", "asciicast", casts.large}, 0);
    bench::PrintResult("recording: peer: termplay's peak RSS on the same cast (until it stops growing)",
                       bench::Format("%.1f MiB", static_cast<double>(termplayKb) / 1024), "(peer)", "n/a");
    const long asciinemaKb = PeerPeakKb(kAsciinema, {"play", "--speed", "1000", casts.large}, 10);
    bench::PrintResult("recording: peer: asciinema play --speed 1000's peak RSS over 10 s on the same cast",
                       bench::Format("%.1f MiB", static_cast<double>(asciinemaKb) / 1024), "(peer)", "n/a");
}

// From start to the first frame's last row on screen, alternating small and large; medians.
std::pair<bench::Summary, bench::Summary> FirstFrames(const std::string& program,
                                                      std::vector<std::string> lead,
                                                      const bench::BenchCasts& casts, int pairs) {
    std::vector<double> ms[2];
    for (int p = 0; p < pairs; ++p) {
        for (int i = 0; i < 2; ++i) {
            std::vector<std::string> args = lead;
            args.push_back(i ? casts.large : casts.small);
            PtyRun run(program, args, 80, 25);
            if (!run.ReadUntil(bench::kCastFirstFrameEnd))
                throw std::runtime_error("no first frame: " + program);
            ms[i].push_back(bench::MillisecondsBetween(run.start, Clock::now()));
            run.Kill();
        }
    }
    return {bench::Summarise(ms[0]), bench::Summarise(ms[1])};
}

// 3. The first frame, ours and asciinema's.
void FirstFrameFigure(const std::string& program, const bench::BenchCasts& casts) {
    const auto [s0, s1] = FirstFrames(program, {}, casts, 51);
    const double ratio = s1.median / s0.median;
    bench::PrintResult(
        "recording: first frame on screen, large cast / 1 KB cast (medians of alternating pairs)",
        bench::Format("%.3f (%.2f ms / %.2f ms)", ratio, s1.median, s0.median), "<= 1.2",
        bench::YesNo(ratio <= 1.2));
    const auto [a0, a1] = FirstFrames(kAsciinema, {"play"}, casts, 9);
    bench::PrintResult("recording: peer: asciinema play's first frame, large cast / 1 KB cast",
                       bench::Format("%.3f (%.2f ms / %.2f ms)", a1.median / a0.median, a1.median, a0.median),
                       "(peer)", "n/a");
}

// 4. CPU at 30 events a second.
void CpuFigure(const std::string& program, const std::string& folder) {
    const std::string path = folder + "/tenth.cast";
    bench::WriteTenthChangingCast(path, 60);
    constexpr int kSeconds = 30;
    PtyRun run(program, {"--loop", path}, 80, 25);
    if (!run.ReadUntil("a")) throw std::runtime_error("nothing shown");
    const auto begin = Clock::now();
    while (Clock::now() < begin + std::chrono::seconds(kSeconds)) run.Drain(50);
    run.Send("q");
    const rusage ru = run.Wait();
    const double wall = bench::MillisecondsBetween(begin, Clock::now()) / 1000;
    const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    const double percent = cpu / wall * 100;
    std::printf("cpu: %.3f s of CPU over %.1f s\n", cpu, wall);
    bench::PrintResult(
        "recording: CPU playing 80x24 at 30 events/s, each rewriting a tenth of the cells in new colours",
        bench::Format("%.2f %% of a core over %d s", percent, kSeconds), "<= 2 %",
        bench::YesNo(percent <= 2.0));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_tty_recording PATH-TO-zentrope-tty CAST-FOLDER [MEGABYTES]\n");
        return 2;
    }
    const std::string program = argv[1];
    const std::uint64_t megabytes = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 2000;
    const auto made = Clock::now();
    const bench::BenchCasts casts = bench::EnsureBenchCasts(argv[2], megabytes * 1000 * 1000);
    std::printf("casts: %s (%s, %.1f s), %s\n", casts.large.c_str(), casts.reused ? "reused" : "made",
                bench::MillisecondsBetween(made, Clock::now()) / 1000, casts.small.c_str());
    bench::ReadWhole(casts.small);
    bench::ReadWhole(casts.large);
    TempDir dir;
    const std::string only = argc > 4 ? argv[4] : "";
    if (only.empty() || only == "first") FirstFrameFigure(program, casts);
    if (only.empty() || only == "cpu") CpuFigure(program, dir.Path());
    if (only.empty() || only == "jump") JumpFigure(program, casts);
    if (only.empty() || only == "memory") MemoryFigure(program, casts);
    return 0;
}
