// Finding the events of an asciicast v2 recording: the asciicast reader over a file of about
// 256 MB (80x24, full-screen redraws in colour mixed with scrolling text), read from the page
// cache after a first pass. Prints the MB of cast a second, one core, against its target.
#include "AsciicastReader.h"
#include "CastWriter.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One event line: a full redraw in colour every eighth event, else a line of scrolling text.
std::string EventLine(std::uint64_t k) {
    std::string data;
    if (k % 8 == 0) {
        data = "\x1b[H";
        for (int row = 0; row < 24; ++row) {
            for (int col = 0; col < 80; col += 8) {
                data +=
                    "\x1b[38;5;" + std::to_string((k + static_cast<std::uint64_t>(row * col)) % 256) + "m";
                data += "#=+-.:*%";
            }
            data += "\r\n";
        }
    } else {
        data = "line " + std::to_string(k) + ": the quick brown fox jumps over the lazy dog\r\n";
    }
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", static_cast<double>(k) * 0.033);
    std::string line = "[";
    line += time;
    line += ", \"o\", ";
    tty::AppendJsonString(line, data);
    line += "]\n";
    return line;
}

}  // namespace

int main() {
    constexpr std::uint64_t kTargetBytes = 256ull << 20;
    char path[] = "/tmp/zentrope-bench-cast-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return 1;
    std::string block = "{\"version\": 2, \"width\": 80, \"height\": 24}\n";
    std::uint64_t written = 0;
    for (std::uint64_t k = 0; written < kTargetBytes; ++k) {
        block += EventLine(k);
        if (block.size() >= (1u << 20)) {
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 1;
            written += block.size();
            block.clear();
        }
    }
    if (!block.empty() && ::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
        return 1;
    ::close(fd);

    double best = 0;
    std::uint64_t events = 0;
    for (int pass = 0; pass < 3; ++pass) {
        std::string error;
        auto reader = film::OpenAsciicast(film::OpenFileStream(path, error), error);
        if (!reader) {
            std::fprintf(stderr, "cast_reading: %s\n", error.c_str());
            ::unlink(path);
            return 1;
        }
        film::RecordedEvent event;
        film::RecordingPlace place;
        events = 0;
        const auto start = std::chrono::steady_clock::now();
        while (reader->Next(event, place)) ++events;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, static_cast<double>(written) / 1e6 / seconds);
    }
    ::unlink(path);
    std::printf("events: %llu in %.0f MB\n", static_cast<unsigned long long>(events),
                static_cast<double>(written) / 1e6);
    std::printf("RESULT\tfinding asciicast events (MB/s, one core)\t%.0f\t>= 200\t%s\n", best,
                best >= 200 ? "yes" : "no");
    return 0;
}
