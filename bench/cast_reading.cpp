// The large asciicast v2 recording of the recording benchmarks (2 GB by default; 80x24, full-screen
// redraws in colour mixed with scrolling text), read from the page cache:
//
//   1. finding the events: the asciicast reader alone, MB of cast a second on one core (best of
//      two passes);
//   2. building the keyframes once the events are found (the film as the player opens it), in MB
//      of terminal output a second, against libvterm's own speed on the same bytes measured
//      beside it (the events' output fed in writes of 4 KiB, as the emulator's guard feeds it):
//      at least that, less 25 %. The two alternate, best round of each (two rounds at 2 GB).
//
// usage: bench_cast_reading CAST-FOLDER [MEGABYTES]
#include "AsciicastReader.h"
#include "BenchCasts.h"
#include "BenchSupport.h"
#include "Film.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using bench::Clock;

double FindingMbs(const bench::BenchCasts& casts) {
    double best = 0;
    for (int pass = 0; pass < 2; ++pass) {
        std::string error;
        auto reader = film::OpenAsciicast(film::OpenFileStream(casts.large, error), error);
        if (!reader) throw std::runtime_error(error);
        film::RecordedEvent event;
        film::RecordingPlace place;
        std::uint64_t events = 0;
        const auto start = Clock::now();
        while (reader->Next(event, place)) ++events;
        const double seconds = bench::MillisecondsBetween(start, Clock::now()) / 1000;
        if (events != casts.largeEvents)
            throw std::runtime_error("the reader found " + std::to_string(events) + " events");
        best = std::max(best, static_cast<double>(casts.largeBytes) / 1e6 / seconds);
    }
    return best;
}

// Seconds to build the keyframes of the cast opened as the player opens it, once its events
// are found.
double KeyframeSeconds(const bench::BenchCasts& casts) {
    film::OpenResult opened = film::OpenFilm(casts.large, {});
    if (!opened.film) throw std::runtime_error("cannot open " + casts.large);
    film::Film& f = *opened.film;
    while (!f.AllKnown()) f.Index(1 << 20);
    const auto start = Clock::now();
    while (f.IndexWorkLeft()) f.Index(1 << 20);
    const double seconds = bench::MillisecondsBetween(start, Clock::now()) / 1000;
    if (!f.IndexProblem().empty()) throw std::runtime_error(f.IndexProblem());
    return seconds;
}

// Seconds for libvterm alone, with its screen, to take the same output.
double EmulatorSeconds(const bench::BenchCasts& casts) {
    VTerm* vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    const auto start = Clock::now();
    for (std::uint64_t k = 0; k < casts.largeEvents; ++k) {
        const std::string& output = bench::CastEventOutput(k);
        for (std::size_t at = 0; at < output.size(); at += 4096)
            vterm_input_write(vt, output.data() + at, std::min<std::size_t>(4096, output.size() - at));
    }
    const double seconds = bench::MillisecondsBetween(start, Clock::now()) / 1000;
    vterm_free(vt);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_cast_reading CAST-FOLDER [MEGABYTES]\n");
        return 2;
    }
    const std::uint64_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2000;
    const bench::BenchCasts casts = bench::EnsureBenchCasts(argv[1], megabytes * 1000 * 1000);
    const std::string size =
        bench::Format("%.2f GB cast, %llu events", static_cast<double>(casts.largeBytes) / 1e9,
                      static_cast<unsigned long long>(casts.largeEvents));
    const double finding = FindingMbs(casts);
    bench::PrintResult("recording: finding the asciicast events, one core (" + size + ")",
                       bench::Format("%.0f MB/s", finding), ">= 200 MB/s", bench::YesNo(finding >= 200));

    // The machine is shared: the two alternate, and each keeps its best round.
    const int rounds = std::clamp(static_cast<int>(1000 / std::max<std::uint64_t>(megabytes, 1)), 2, 5);
    double keyframeBest = 1e30, emulatorBest = 1e30;
    for (int round = 0; round < rounds; ++round) {
        keyframeBest = std::min(keyframeBest, KeyframeSeconds(casts));
        emulatorBest = std::min(emulatorBest, EmulatorSeconds(casts));
    }
    const double outputMb = static_cast<double>(casts.largeOutputBytes) / 1e6;
    const double keyframes = outputMb / keyframeBest;
    const double emulator = outputMb / emulatorBest;
    std::printf("terminal output in the cast: %.0f MB\n", outputMb);
    bench::PrintResult("recording: building the keyframes, against libvterm alone on the same output",
                       bench::Format("%.1f MB/s (libvterm alone %.1f MB/s: %.0f %%)", keyframes, emulator,
                                     keyframes / emulator * 100),
                       bench::Format(">= 75 %% of libvterm's = %.1f MB/s", emulator * 0.75),
                       bench::YesNo(keyframes >= emulator * 0.75));
    return 0;
}
