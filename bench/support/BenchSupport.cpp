/*
 * Writes text animation files for the benchmarks and computes the statistics the figures report.
 * MakeFrames draws characters from a ten-symbol palette shifted by frame number, so every line
 * changes from one frame to the next. WriteAnimation writes one block of such frames repeatedly
 * until a size is reached, and WriteFrames generates frames in chunks of 64. Summarise sorts its
 * own copy of the sample and uses Quantile for the 99th percentile, and Format and PrintResult
 * produce the RESULT lines.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace {

// No '-' among them, so no body line can contain the separator.
constexpr char kPalette[] = " .:;=+*#%@";
// Ten symbols: the terminating zero is not counted.
constexpr int kPaletteSize = sizeof kPalette - 1;
constexpr std::size_t kBlockTarget = 64 * 1024;

void WriteAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw std::system_error(errno, std::generic_category(), "writing the animation");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

int CreateFile(const std::string& path) {
    // O_EXCL: the call throws if the path already exists, so an existing file is never
    // overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "creating " + path);
    }
    return fd;
}

std::size_t FrameBytes(FrameShape shape) {
    // The separator and its newline, then rows - 1 lines of cols characters plus a newline: 23 + 1
    // + 24 * 81 = 1968 bytes for 25x80.
    return std::char_traits<char>::length(kSeparator) + 1 +
           static_cast<std::size_t>(shape.rows - 1) * (static_cast<std::size_t>(shape.cols) + 1);
}

}  // namespace

std::string MakeFrames(FrameShape shape, int first, int count) {
    std::string out;
    out.reserve(FrameBytes(shape) * static_cast<std::size_t>(count));
    for (int f = first; f < first + count; ++f) {
        out += kSeparator;
        out += '\n';
        for (int r = 1; r < shape.rows; ++r) {
            for (int c = 0; c < shape.cols; ++c) {
                // The index moves by one each frame, so every line differs from the frame before,
                // and frame f + 10 repeats frame f.
                out += kPalette[(f + r + c / 2) % kPaletteSize];
            }
            out += '\n';
        }
    }
    return out;
}

std::uint64_t WriteAnimation(const std::string& path, FrameShape shape, std::uint64_t minBytes) {
    // A whole number of palette turns per block, so the frame after a block's last one differs
    // from it as every other next frame does.
    const std::size_t frameBytes = FrameBytes(shape);
    int framesPerBlock = static_cast<int>(std::max<std::size_t>(1, kBlockTarget / frameBytes));
    // For 25x80, 65536 / 1968 gives 33 frames, rounded down to 30; a block never has fewer than 10
    // frames.
    framesPerBlock = std::max(kPaletteSize, framesPerBlock / kPaletteSize * kPaletteSize);
    const std::string block = MakeFrames(shape, 0, framesPerBlock);
    const int fd = CreateFile(path);
    std::uint64_t written = 0;
    std::uint64_t frames = 0;
    try {
        // The do-while writes at least one block, even when minBytes is zero.
        do {
            WriteAll(fd, block);
            written += block.size();
            frames += static_cast<std::uint64_t>(framesPerBlock);
        } while (written < minBytes);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return frames;
}

std::uint64_t WriteFrames(const std::string& path, FrameShape shape, int nFrames) {
    const int fd = CreateFile(path);
    std::uint64_t written = 0;
    try {
        // Frame numbers run on across chunks, so the file equals a single MakeFrames call. nFrames
        // of zero or less gives an empty file.
        for (int f = 0; f < nFrames; f += 64) {
            const std::string chunk = MakeFrames(shape, f, std::min(64, nFrames - f));
            WriteAll(fd, chunk);
            written += chunk.size();
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return written;
}

void ReadWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened is skipped without an error.
    if (fd < 0) return;
    std::vector<char> buf(1 << 20);
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
}

double Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) {
        return 0;
    }
    const auto n = static_cast<double>(sorted.size());
    // Nearest rank: for 100 values and q = 0.99, rank 99 picks index 98. For 5 values, ceil(4.95)
    // = 5 picks the largest, and q = 0 is clamped to rank 1, the smallest.
    const auto rank = static_cast<std::size_t>(std::ceil(q * n));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

Summary Summarise(std::vector<double> values) {
    Summary s;
    if (values.empty()) {
        return s;
    }
    std::sort(values.begin(), values.end());
    s.count = values.size();
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    const std::size_t mid = values.size() / 2;
    // An even count averages the middle two values: {1, 2, 3, 4} gives 2.5.
    s.median = values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
    s.p99 = Quantile(values, 0.99);
    s.min = values.front();
    s.max = values.back();
    return s;
}

std::string Format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // Output longer than 511 characters is cut at the buffer size.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

void PrintResult(const std::string& figure, const std::string& measured, const std::string& target,
                 const char* met) {
    std::printf("RESULT\t%s\t%s\t%s\t%s\n", figure.c_str(), measured.c_str(), target.c_str(), met);
    // Flushed after each line, so a reader gathering stdout gets it without waiting for the buffer
    // to fill.
    std::fflush(stdout);
}

}  // namespace bench
