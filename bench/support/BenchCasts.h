// The asciicast v2 recordings the recording benchmarks play: a large one of 80x24 (full-screen
// redraws in colour mixed with scrolling text) and a 1 KB one with the same first frame.
//
// They are generated into a folder of the build (never committed) and kept there: a second run
// asking for the same size reuses the large file once its facts file says it was written whole.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// The text of the first frame's last row, written alone on it in the default colours: a program
// whose output shows it has drawn the first frame.
inline constexpr const char* kCastFirstFrameEnd = "FIRST-FRAME-LAST-LINE";

struct BenchCasts {
    std::string large;
    std::string small;
    std::uint64_t largeBytes = 0;
    std::uint64_t largeEvents = 0;
    // The bytes of terminal output in the large cast's events (after JSON decoding): what an
    // emulator is fed.
    std::uint64_t largeOutputBytes = 0;
    bool reused = false;
};

// Makes (or reuses) a large cast of at least minBytes in folder, and the 1 KB one. Throws on a
// write error.
BenchCasts EnsureBenchCasts(const std::string& folder, std::uint64_t minBytes);

// The terminal output of event k of the large cast (event 0 is the first frame, which the 1 KB
// cast shares).
const std::string& CastEventOutput(std::uint64_t k);

// A cast of `seconds` at 30 events a second, 80x24, each event rewriting a tenth of the cells
// (192, in runs at places that move) in colours not used by the event before. Returns its size.
std::uint64_t WriteTenthChangingCast(const std::string& path, int seconds);

}  // namespace bench
