// A VT100 animation of 200 MB (or the megabytes given) against one of 1 KB, both played at
// 9600 baud: the time to the first frame (open and draw; the frames follow from the line speed,
// so nothing is read ahead), the peak memory after jumping to the end (which plays the whole
// stream once, taking keyframes, and keeps no index entry a frame), and a jump to a random frame
// once the keyframes are built (p99 over 300 jumps, each followed by a step back).
#include "BenchSupport.h"
#include "Film.h"
#include "FilmJumps.h"
#include "TempFiles.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A shape turning on a screen of text with bare LFs, colours and DEC line drawing.
void WriteAnimation(const std::string& path, std::uint64_t bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    static const char* const kSpokes[] = {"|", "/", "-", "\\"};
    std::uint64_t written = 0;
    std::string piece;
    for (std::uint32_t t = 0; written < bytes; ++t) {
        piece = "\x1b[" + std::to_string(1 + t % 24) + ";1H\x1b[3" + std::to_string(t % 8) + "mline " +
                std::to_string(t) + " of the animation\x1b[0m\n";
        for (int arm = 1; arm <= 4; ++arm) {
            piece += "\x1b[12;" + std::to_string(38 + arm) + "H" +
                     kSpokes[(t + static_cast<std::uint32_t>(arm)) % 4];
        }
        if (t % 16 == 0) piece += "\x1b[2;60H\x1b(0lqqqk\x1b[3;60Hmqqqj\x1b(B";
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), bytes - written));
        std::fwrite(piece.data(), 1, n, f);
        written += n;
    }
    std::fclose(f);
}

double PeakMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Opens path and draws its first frame; the milliseconds it took, or a negative number.
double FirstFrameMs(const std::string& path) {
    const auto a = bench::Clock::now();
    film::OpenResult opened = film::OpenFilm(path, {});
    if (!opened.film || !opened.film->ReadPicture(0).problem.empty()) return -1;
    return bench::MillisecondsBetween(a, bench::Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    TempDir dir;
    const std::string large = dir.Join("large.vt");
    const std::string small = dir.Join("small.vt");
    WriteAnimation(large, megabytes << 20);
    WriteAnimation(small, 1024);

    // Side by side, alternating, so that the shared machine weighs on both alike.
    std::vector<double> largeMs, smallMs;
    for (int i = 0; i < 40; ++i) {
        smallMs.push_back(FirstFrameMs(small));
        largeMs.push_back(FirstFrameMs(large));
        if (smallMs.back() < 0 || largeMs.back() < 0) return 1;
    }
    const double ratio = bench::Summarise(largeMs).median / bench::Summarise(smallMs).median;

    // The 1 KB film jumped to its end gives the memory to compare with.
    film::OpenResult smallFilm = film::OpenFilm(small, {});
    if (!smallFilm.film) return 1;
    if (!smallFilm.film->ReadPicture(smallFilm.film->FramesKnown() - 1).problem.empty()) return 1;
    const double baseMb = PeakMb();
    smallFilm.film.reset();

    film::OpenResult opened = film::OpenFilm(large, {});
    if (!opened.film) return 1;
    film::Film& f = *opened.film;
    const std::uint64_t n = f.FramesKnown();
    const auto a = bench::Clock::now();
    if (!f.ReadPicture(n - 1).problem.empty()) return 1;
    const double toEndS = bench::MillisecondsBetween(a, bench::Clock::now()) / 1000;
    const double peakMb = PeakMb();
    while (f.IndexWorkLeft()) f.Index(1 << 20);

    const std::vector<double> jumps = bench::JumpTimes(f, 300, 11);
    if (jumps.empty()) return 1;
    const bench::Summary s = bench::Summarise(jumps);

    const std::string size = std::to_string(megabytes) + " MB .vt, " + std::to_string(n) + " frames";
    bench::PrintResult("vt: first frame, " + size + " against 1 KB",
                       bench::Format("%.2f (%.2f ms against %.2f ms)", ratio,
                                     bench::Summarise(largeMs).median, bench::Summarise(smallMs).median),
                       "<= 1.2", bench::YesNo(ratio <= 1.2));
    bench::PrintResult("vt: peak RSS after jumping to the end, over the 1 KB film's",
                       bench::Format("+%.1f MB (%.0f s to the end)", peakMb - baseMb, toEndS), "<= +24 MB",
                       bench::YesNo(peakMb - baseMb <= 24));
    bench::PrintResult("vt: a jump or a step back once the keyframes are built, p99",
                       bench::Format("%.1f ms", s.p99), "<= 50 ms", bench::YesNo(s.p99 <= 50));
    return 0;
}
