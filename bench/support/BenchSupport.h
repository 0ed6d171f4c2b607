// Helpers shared by the benchmark programs: animation files of a chosen frame size, a clock,
// and the statistics every figure reports. (The temporary folder is the tests' TempDir.)
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The shape of the animations the benchmarks play: every frame is `rows` lines, a separator
// line followed by rows - 1 lines of `cols` characters (a frame holds at most 100 lines, the
// separator included). Every line differs from the same line of the frame before, so a
// display that redraws only changed lines still redraws them all.
struct FrameShape {
    int rows = 25;
    int cols = 80;
};

// The separator line of every benchmark animation.
inline constexpr const char* kSeparator = "-------- zentrope bench";

// The bytes of frames [first, first + count), each line ended by LF.
std::string MakeFrames(FrameShape shape, int first, int count);

// Writes an animation of at least `minBytes` bytes (and at least one whole frame) to path: a
// block of whole frames of about 64 KiB, written again and again, so a large file is real
// content written quickly. Returns the number of frames written. Throws on a write error.
std::uint64_t WriteAnimation(const std::string& path, FrameShape shape, std::uint64_t minBytes);

// Writes exactly nFrames frames (all distinct). Returns the file's size.
std::uint64_t WriteFrames(const std::string& path, FrameShape shape, int nFrames);

// Reads the file through once, so that what follows finds it in the page cache.
void ReadWhole(const std::string& path);

// Statistics of a sample; the vector is copied and sorted.
struct Summary {
    std::size_t count = 0;
    double mean = 0, median = 0, p99 = 0, min = 0, max = 0;
};
Summary Summarise(std::vector<double> values);
// The q-quantile (0..1) of sorted values, by the nearest-rank rule.
double Quantile(const std::vector<double>& sorted, double q);

// One line of the final table, printed on stdout as
//   RESULT<TAB>figure<TAB>measured<TAB>target<TAB>yes|no|n/a
// tools/bench gathers these lines from every program into one table.
void PrintResult(const std::string& figure, const std::string& measured, const std::string& target,
                 const char* met);
inline const char* YesNo(bool b) {
    return b ? "yes" : "no";
}
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace bench
