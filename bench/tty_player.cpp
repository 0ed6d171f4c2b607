// zentrope-tty's figures, the program run through a pseudo-terminal (openpty) as a user runs it:
//
//   1. peak resident memory playing, then jumping to the end of, a 1 GB film, against a 1 KB film
//      with the same first frame (ru_maxrss of each run);
//   2. the first frame on screen after start, 1 GB film against 1 KB film: from fork to the read
//      of the first frame's last line, alternating pairs, both files just read (page cache hot);
//   3. a jump to a frame already indexed: the program's own time from the key read to the last
//      write of the answer (it reports it on a descriptor we give it), the terminal drained;
//   4. the CPU of playing an 80x24 film whose every frame changes half its cells, at 15 frames
//      a second, for 30 s, the terminal drained.
//
// usage: bench_tty_player PATH-TO-zentrope-tty [--quick]
#include "BenchSupport.h"
#include "PtyRun.h"
#include "TempFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::PtyRun;

constexpr const char* kFirstFrameEnd = "FIRST-FRAME-LAST-LINE";

// A frame of our format: separator, 22 lines of art, the marker line last.
std::string Frame(int k, bool first) {
    std::string s = "-------- bench\n";
    for (int r = 0; r < 22; ++r) {
        std::string line(24, ' ');
        line[static_cast<std::size_t>((k + r) % 24)] = 'o';
        s += line + "\n";
    }
    s += first ? std::string(kFirstFrameEnd) + "\n" : "frame " + std::to_string(k) + "\n";
    return s;
}

// The same first frame, then frames to at least minBytes. Returns the frames written.
std::uint64_t WriteFilm(const std::string& path, std::uint64_t minBytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    std::string first = Frame(0, true);
    bench::WriteAllTo(fd, first);
    std::uint64_t written = first.size(), frames = 1;
    std::string block;
    int inBlock = 0;
    while (block.size() < 64 * 1024) block += Frame(++inBlock, false);
    while (written < minBytes || frames < 2) {
        const bool small = minBytes < block.size();
        const std::string& chunk = small ? Frame(1, false) : block;
        bench::WriteAllTo(fd, chunk);
        written += chunk.size();
        frames += small ? 1 : static_cast<std::uint64_t>(inBlock);
    }
    ::close(fd);
    return frames;
}

// The count-line film of the CPU figure: 80x24, the left half of every line turns each frame.
void WriteHalfChangingFilm(const std::string& path, int frames) {
    std::string s;
    for (int k = 0; k < frames; ++k) {
        s += "1\n";
        for (int r = 0; r < 24; ++r) {
            s +=
                std::string(40, k % 2 ? '#' : '.') + std::string(39, static_cast<char>('a' + r % 26)) + "|\n";
        }
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bench::WriteAllTo(fd, s);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tty_player PATH-TO-zentrope-tty [--quick]\n");
        return 2;
    }
    const std::string program = argv[1];
    const bool quick = argc > 2 && std::string(argv[2]) == "--quick";
    TempDir dir;
    const std::string small = dir.Join("small.txt"), big = dir.Join("big.txt");
    WriteFilm(small, 1024);
    const std::uint64_t bigFrames = WriteFilm(big, quick ? (64ull << 20) : (1ull << 30));
    bench::ReadWhole(small);
    bench::ReadWhole(big);

    // 1. Memory: play, jump to the end, and the program ends there by itself once the jump has
    // landed on the last frame (the index then covers the whole film).
    long rss[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        PtyRun run(program, {i ? big : small}, 80, 25);
        if (!run.ReadUntil(kFirstFrameEnd)) throw std::runtime_error("no first frame");
        run.Send("\x1b[F");
        const auto t0 = Clock::now();
        rss[i] = run.Wait(180).ru_maxrss;
        std::printf("memory: %s film: peak RSS %ld KiB, ended %.0f ms after End\n", i ? "1 GB" : "1 KB",
                    rss[i], bench::MillisecondsBetween(t0, Clock::now()));
    }
    const double allowedKb = 8 * 1024 + 8.0 * static_cast<double>(bigFrames) / 1024;
    const double extraKb = static_cast<double>(rss[1] - rss[0]);
    bench::PrintResult("tty: peak RSS, 1 GB film played then jumped to its end, beyond the 1 KB film's",
                       bench::Format("%.1f MiB more (%ld vs %ld KiB; %llu frames)", extraKb / 1024, rss[1],
                                     rss[0], static_cast<unsigned long long>(bigFrames)),
                       bench::Format("<= 8 MiB + 8 B a frame = %.1f MiB", allowedKb / 1024),
                       bench::YesNo(extraKb <= allowedKb));

    // 2. First frame, alternating pairs.
    std::vector<double> firstMs[2];
    const int pairs = quick ? 5 : 15;
    for (int p = 0; p < pairs; ++p) {
        for (int i = 0; i < 2; ++i) {
            PtyRun run(program, {i ? big : small}, 80, 25);
            if (!run.ReadUntil(kFirstFrameEnd)) throw std::runtime_error("no first frame");
            firstMs[i].push_back(bench::MillisecondsBetween(run.start, Clock::now()));
            run.Send("q");
            run.Wait();
        }
    }
    const bench::Summary s0 = bench::Summarise(firstMs[0]), s1 = bench::Summarise(firstMs[1]);
    std::printf(
        "first frame: 1 KB median %.2f ms (min %.2f, max %.2f); 1 GB median %.2f ms (min %.2f, max %.2f)\n",
        s0.median, s0.min, s0.max, s1.median, s1.min, s1.max);
    const double ratio = s1.median / s0.median;
    bench::PrintResult("tty: first frame on screen, 1 GB film / 1 KB film (medians of alternating pairs)",
                       bench::Format("%.3f (%.2f ms / %.2f ms)", ratio, s1.median, s0.median), "<= 1.2",
                       bench::YesNo(ratio <= 1.2));

    // 3. Jumps to indexed frames: a 16 MB film, indexed whole first.
    const std::string medium = dir.Join("medium.txt");
    const std::uint64_t mediumFrames = WriteFilm(medium, 16 << 20);
    int timing[2];
    if (::pipe(timing) != 0) throw std::runtime_error("pipe");
    std::vector<double> jumpUs;
    {
        PtyRun run(program, {"--delay", "3600000", medium}, 80, 25, timing[1]);
        ::close(timing[1]);
        if (!run.ReadUntil(kFirstFrameEnd)) throw std::runtime_error("no first frame");
        run.Send(" ");  // paused: only the jumps write
        // The index of 16 MB takes a fraction of this.
        for (int i = 0; i < 300; ++i) run.Drain(10);
        const char* keys[] = {"5", "9", "\x1b[H",  "3", "\x1b[F",  "7",
                              "1", "0", "\x1b[1~", "8", "\x1b[4~", "2"};
        const int presses = quick ? 200 : 1000;
        for (int i = 0; i < presses; ++i) {
            run.Send(keys[i % 12]);
            run.Drain(3);
            run.Drain(1);
        }
        run.Send("q");
        run.Wait();
        std::string text;
        char buf[65536];
        for (ssize_t n; (n = ::read(timing[0], buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<std::size_t>(n));
        ::close(timing[0]);
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            if (end == std::string::npos) break;
            jumpUs.push_back(std::stod(text.substr(at, end - at)));
            at = end + 1;
        }
        // The first key is the pause; the rest are jumps.
        if (!jumpUs.empty()) jumpUs.erase(jumpUs.begin());
    }
    const bench::Summary j = bench::Summarise(jumpUs);
    std::printf("jumps: %zu, median %.0f us, p99 %.0f us, max %.0f us (%llu frames)\n", j.count, j.median,
                j.p99, j.max, static_cast<unsigned long long>(mediumFrames));
    bench::PrintResult(
        "tty: jump to an indexed frame, key read to last write (p99)",
        bench::Format("%.3f ms (median %.3f ms, %zu jumps)", j.p99 / 1000, j.median / 1000, j.count),
        "< 1 ms", bench::YesNo(j.count > 0 && j.p99 < 1000));

    // 4. CPU at 15 frames a second, 80x24, half the cells changing.
    const std::string half = dir.Join("half.txt");
    WriteHalfChangingFilm(half, 450);
    const int seconds = quick ? 5 : 30;
    double cpuPercent = 0;
    {
        PtyRun run(program, {"--loop", "--lines", "24", half}, 80, 25);
        const auto begin = Clock::now();
        const auto end = begin + std::chrono::seconds(seconds);
        while (Clock::now() < end) run.Drain(50);
        run.Send("q");
        const rusage ru = run.Wait();
        const double wall = bench::MillisecondsBetween(begin, Clock::now()) / 1000;
        const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
        cpuPercent = cpu / wall * 100;
        std::printf("cpu: %.3f s of CPU over %.1f s\n", cpu, wall);
    }
    bench::PrintResult("tty: CPU playing 80x24, half the cells changing, 15 frames/s",
                       bench::Format("%.2f %% of a core over %d s", cpuPercent, seconds), "<= 1 %",
                       bench::YesNo(cpuPercent <= 1.0));
    return 0;
}
