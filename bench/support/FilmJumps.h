// A helper of the film benchmarks: the milliseconds of random jumps through a film, each jump
// followed by a step back (both timed, from the request to the picture); empty when a picture
// could not be read.
#pragma once

#include "BenchSupport.h"
#include "Film.h"

#include <vector>

namespace bench {

inline std::vector<double> JumpTimes(film::Film& f, int jumps, std::uint32_t seed) {
    std::vector<double> times;
    const std::uint64_t n = f.FramesKnown();
    if (n < 2) return times;
    for (int i = 0; i < jumps; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint64_t k = 1 + (seed >> 4) % (n - 1);
        const auto a = Clock::now();
        const film::Picture jump = f.ReadPicture(k);
        const auto b = Clock::now();
        const film::Picture back = f.ReadPicture(k - 1);
        const auto c = Clock::now();
        if (!jump.problem.empty() || !back.problem.empty()) return {};
        times.push_back(MillisecondsBetween(a, b));
        times.push_back(MillisecondsBetween(b, c));
    }
    return times;
}

}  // namespace bench
