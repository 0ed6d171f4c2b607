// A large ttyrec recording (128 MB by default, or the megabytes given): how fast the index finds
// its events, how fast the keyframes are built, and how long a jump to a random frame takes once
// they are, from the request to the picture (p99 over 300 jumps, each followed by a step back),
// and the peak memory of it all.
#include "BenchSupport.h"
#include "EmulatedFilm.h"
#include "FilmJumps.h"
#include "TempFiles.h"
#include "TtyrecReader.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void AppendLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Records of scrolling text and full redraws in colour, a mix that keeps the emulator busy.
void WriteRecording(const std::string& path, std::uint64_t bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    std::uint64_t written = 0;
    std::uint32_t seed = 7;
    std::uint64_t timeUs = 0;
    std::string record;
    while (written < bytes) {
        std::string data;
        seed = seed * 1103515245u + 12345u;
        if (seed % 4 == 0) {
            data = "\x1b[H";
            for (int r = 0; r < 24; ++r) {
                data += "\x1b[38;5;" + std::to_string((seed >> 8) % 256) + "m" +
                        std::string(79, static_cast<char>('a' + r % 26)) + "\r\n";
            }
        } else {
            for (int line = 0; line < 8; ++line)
                data += "scrolling text, line " + std::to_string(written) + "\r\n";
        }
        timeUs += 30000;
        record.clear();
        AppendLe32(record, static_cast<std::uint32_t>(1700000000 + timeUs / 1000000));
        AppendLe32(record, static_cast<std::uint32_t>(timeUs % 1000000));
        AppendLe32(record, static_cast<std::uint32_t>(data.size()));
        record += data;
        std::fwrite(record.data(), 1, record.size(), f);
        written += record.size();
    }
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 128;
    TempDir dir;
    const std::string path = dir.Join("large.ttyrec");
    WriteRecording(path, megabytes << 20);
    std::string error;
    auto reader = film::TtyrecReader::Open(::open(path.c_str(), O_RDONLY | O_CLOEXEC), std::nullopt, error);
    if (!reader) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    film::EmulatedFilm f(std::move(reader), {});
    const auto start = bench::Clock::now();
    while (!f.AllKnown()) f.Index(1 << 20);
    const auto indexed = bench::Clock::now();
    while (f.IndexWorkLeft()) f.Index(1 << 20);
    const auto built = bench::Clock::now();
    const double mb = static_cast<double>(megabytes);
    const double indexMbs = mb / (bench::MillisecondsBetween(start, indexed) / 1000);
    const double buildMbs = mb / (bench::MillisecondsBetween(indexed, built) / 1000);

    const std::uint64_t n = f.FramesKnown();
    const std::vector<double> jumps = bench::JumpTimes(f, 300, 11);
    if (jumps.empty()) return 1;
    const bench::Summary s = bench::Summarise(jumps);
    const std::string size = std::to_string(megabytes) + " MB ttyrec, " + std::to_string(n) + " frames";
    bench::PrintResult("recording: finding the events (" + size + ")", bench::Format("%.0f MB/s", indexMbs),
                       ">= 200 MB/s", bench::YesNo(indexMbs >= 200));
    bench::PrintResult("recording: building the keyframes", bench::Format("%.0f MB/s", buildMbs), "-", "n/a");
    bench::PrintResult("recording: a jump or a step back, p99", bench::Format("%.1f ms", s.p99), "<= 50 ms",
                       bench::YesNo(s.p99 <= 50));
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024;
    const double limitMb = 24 + 8.0 * static_cast<double>(n) / (1 << 20);
    bench::PrintResult("recording: peak RSS, indexed, built and jumped", bench::Format("%.1f MB", peakMb),
                       bench::Format("<= %.1f MB (24 MB + 8 bytes a frame)", limitMb),
                       bench::YesNo(peakMb <= limitMb));
    return 0;
}
