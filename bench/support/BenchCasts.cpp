/*
 * Generates asciicast v2 files for the recording benchmarks and reports the terminal bytes that
 * each event carries. Every distinct event output and its JSON-escaped form are built once in a
 * shared static table. Event k uses a redraw when k is a multiple of eight and a scrolling line
 * otherwise, and the large cast and CastEventOutput index that table the same way.
 * EnsureBenchCasts reuses a large cast only when its facts file matches the cast's size, and
 * WriteLarge writes that facts file last. Timestamps are formatted by hand at one event per 1/30
 * s.
 */
#include "BenchCasts.h"

#include "CastWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

namespace bench {

namespace {

constexpr const char* kHeader =
    "{\"version\": 2, \"width\": 80, \"height\": 24, \"title\": \"zentrope bench\"}\n";
// Bump when the content changes, so that an older generated file is not reused.
constexpr const char* kGeneration = "g1";
// Event k uses redraw (k / 8) % kRedraws and line k % kLines, so the two kinds cycle through these
// counts independently.
constexpr int kRedraws = 64;
constexpr int kLines = 97;
// 33333 microseconds: event k starts at k * 33333 us, about 30 events a second.
constexpr std::uint64_t kEventUs = 1000000 / 30;

// A full-screen redraw in colour: 24 rows of ten runs of eight cells, each run its own
// foreground and background of the 256 colours.
std::string Redraw(int v) {
    // Cursor home, then 24 rows of 10 runs of 8 cells cover the whole 80x24 screen, so no clearing
    // is needed.
    std::string s = "\x1b[H";
    for (int row = 0; row < 24; ++row) {
        for (int run = 0; run < 10; ++run) {
            // For v = 1, row 0, run 0 this gives foreground 7 and background 13, and each run and
            // row shifts both values.
            const int fg = (v * 7 + row * 10 + run) % 256, bg = (v * 13 + row + run * 24) % 256;
            s += "\x1b[38;5;" + std::to_string(fg) + ";48;5;" + std::to_string(bg) + "m";
            // Printable characters from '!' to '~' (94 of them), shifted per cell so the text
            // changes with v.
            for (int c = 0; c < 8; ++c) s += static_cast<char>('!' + (v + row + run * 8 + c) % 94);
        }
        s += "\x1b[0m";
        // There is no line break after row 24, so a redraw never scrolls the screen.
        if (row < 23) s += "\r\n";
    }
    return s;
}

// A line of scrolling text, plain, of 40 to 79 characters.
std::string Line(int j) {
    // The break comes first, so each line scrolls the screen and is then written on the bottom
    // row.
    std::string s = "\r\nscrolling " + std::to_string(j) + ": ";
    // For j = 1 the text after the break is 47 characters long, and j * 7 % 40 keeps it within 40
    // to 79.
    const std::size_t length = 40 + static_cast<std::size_t>(j * 7 % 40);
    while (s.size() - 2 < length) s += "the quick brown fox jumps over the lazy dog "[s.size() % 44];
    return s;
}

std::string FirstFrame() {
    // Clears the screen, draws a coloured title and two colour samples, then moves to row 24,
    // column 1, so the end marker sits alone on the last row.
    return std::string(
               "\x1b[H\x1b[2J\x1b[1;33;44m zentrope bench \x1b[0m\r\n\x1b[38;5;196mred\x1b[0m "
               "\x1b[38;2;0;200;80mgreen\x1b[0m\x1b[24;1H") +
           kCastFirstFrameEnd;
}

// Every distinct event output, and its JSON string, made once.
struct Events {
    std::array<std::string, kRedraws> redraws;
    std::array<std::string, kLines> lines;
    std::array<std::string, kRedraws> redrawsJson;
    std::array<std::string, kLines> linesJson;
    // Built only through TheEvents, and each JSON string is the escaped form of the output at the
    // same index.
    Events() {
        for (int v = 0; v < kRedraws; ++v) {
            redraws[static_cast<std::size_t>(v)] = Redraw(v);
            tty::AppendJsonString(redrawsJson[static_cast<std::size_t>(v)],
                                  redraws[static_cast<std::size_t>(v)]);
        }
        for (int j = 0; j < kLines; ++j) {
            lines[static_cast<std::size_t>(j)] = Line(j);
            tty::AppendJsonString(linesJson[static_cast<std::size_t>(j)], lines[static_cast<std::size_t>(j)]);
        }
    }
};

const Events& TheEvents() {
    // A function-local static: it is built on first use, and every caller then shares the same
    // table.
    static const Events events;
    return events;
}

// One of eight events is a redraw, the others scroll a line.
bool IsRedraw(std::uint64_t k) {
    return k % 8 == 0;
}

const std::string& EventJson(std::uint64_t k) {
    const Events& e = TheEvents();
    return IsRedraw(k) ? e.redrawsJson[(k / 8) % kRedraws] : e.linesJson[k % kLines];
}

// "[s.uuuuuu, "o", " without sprintf, which would be most of the time of making 2 GB.
void AppendEventStart(std::string& out, std::uint64_t us) {
    out += '[';
    out += std::to_string(us / 1000000);
    // A point and six zero-filled fraction digits, filled from the right, so 1033333 us becomes
    // 1.033333.
    char frac[8] = {'.', '0', '0', '0', '0', '0', '0', 0};
    for (int i = 6, v = static_cast<int>(us % 1000000); i >= 1; --i, v /= 10)
        frac[i] = static_cast<char>('0' + v % 10);
    // Seven bytes: the point and the six digits, without the terminating zero.
    out.append(frac, 7);
    out += ", \"o\", ";
}

void AppendEvent(std::string& out, std::uint64_t k, const std::string& json) {
    AppendEventStart(out, k * kEventUs);
    out += json;
    out += "]\n";
}

void WriteAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        // An interrupted write is retried, and a partial write advances the pointer and loops for
        // the rest.
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes also throws, so the loop cannot spin.
        if (n <= 0) throw std::system_error(errno, std::generic_category(), "writing a bench cast");
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

int Create(const std::string& path) {
    // O_TRUNC: an existing cast of the same name is overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "creating " + path);
    return fd;
}

std::string FirstEventJson() {
    std::string json;
    tty::AppendJsonString(json, FirstFrame());
    return json;
}

// The start of both casts: the header and the first frame.
std::string Opening() {
    std::string out = kHeader;
    AppendEvent(out, 0, FirstEventJson());
    return out;
}

bool ReadFacts(const std::string& factsPath, const std::string& castPath, BenchCasts& casts) {
    std::ifstream in(factsPath);
    std::uint64_t bytes = 0, events = 0, output = 0;
    // The facts file holds three numbers: cast bytes, event count and terminal output bytes. A
    // missing or malformed file means the cast is generated again.
    if (!(in >> bytes >> events >> output)) return false;
    struct stat st {};
    // A cast whose size differs from the recorded one is not reused.
    if (::stat(castPath.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != bytes) return false;
    casts.largeBytes = bytes;
    casts.largeEvents = events;
    casts.largeOutputBytes = output;
    return true;
}

void WriteLarge(const std::string& path, const std::string& factsPath, std::uint64_t minBytes,
                BenchCasts& casts) {
    ::unlink(factsPath.c_str());
    const int fd = Create(path);
    std::string block = Opening();
    // Event 0 is already in Opening, so output starts with the first frame's raw bytes and the
    // loop starts at event 1.
    std::uint64_t written = 0, k = 1, output = FirstFrame().size();
    const Events& e = TheEvents();
    try {
        for (;; ++k) {
            AppendEvent(block, k, EventJson(k));
            output += IsRedraw(k) ? e.redraws[(k / 8) % kRedraws].size() : e.lines[k % kLines].size();
            // Flushes in blocks of 4 MiB, or as soon as the total would reach minBytes, so the
            // file ends at the first whole event at or past minBytes.
            if (block.size() >= (4u << 20) || written + block.size() >= minBytes) {
                WriteAll(fd, block);
                written += block.size();
                block.clear();
                if (written >= minBytes) break;
            }
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    // A failed close is reported, because delayed write errors can surface there.
    if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "writing " + path);
    casts.largeBytes = written;
    // k is the last event written, so k + 1 counts events 0 through k.
    casts.largeEvents = k + 1;
    casts.largeOutputBytes = output;
    // The facts last: their presence says the cast is whole.
    std::ofstream facts(factsPath);
    facts << written << ' ' << casts.largeEvents << ' ' << output << '\n';
    if (!facts) throw std::runtime_error("cannot write " + factsPath);
}

}  // namespace

const std::string& CastEventOutput(std::uint64_t k) {
    static const std::string first = FirstFrame();
    if (k == 0) return first;
    const Events& e = TheEvents();
    return IsRedraw(k) ? e.redraws[(k / 8) % kRedraws] : e.lines[k % kLines];
}

BenchCasts EnsureBenchCasts(const std::string& folder, std::uint64_t minBytes) {
    ::mkdir(folder.c_str(), 0755);
    BenchCasts casts;
    // The names carry the generation and minBytes, so a cast of another size or content never
    // matches.
    const std::string stem = folder + "/recording-" + kGeneration + "-" + std::to_string(minBytes);
    casts.large = stem + ".cast";
    casts.small = folder + "/recording-" + kGeneration + "-1k.cast";
    const std::string factsPath = stem + ".facts";
    casts.reused = ReadFacts(factsPath, casts.large, casts);
    if (!casts.reused) WriteLarge(casts.large, factsPath, minBytes, casts);

    std::string small = Opening();
    // Only scrolling lines follow the first frame, until the cast reaches 1024 bytes or more. The
    // skipped redraws leave gaps in the timestamps.
    for (std::uint64_t k = 1; small.size() < 1024; ++k) {
        if (!IsRedraw(k)) AppendEvent(small, k, EventJson(k));
    }
    // Written again on every call, whether or not the large cast was reused.
    const int fd = Create(casts.small);
    WriteAll(fd, small);
    ::close(fd);
    return casts;
}

std::uint64_t WriteTenthChangingCast(const std::string& path, int seconds) {
    std::string out = kHeader;
    // Event k is at k/30 s, and zero or negative seconds give a cast with only the header.
    const int events = seconds * 30;
    for (int k = 0; k < events; ++k) {
        // 192 cells: 24 runs of 8, one a row, at a column that moves every event.
        std::string data;
        for (int row = 0; row < 24; ++row) {
            // The run starts at 0-based column 0 to 71, so its 8 cells fit within the 80 columns.
            // For example, k = 1 and row 0 give 1-based column 9.
            const int col = (k * 8 + row * 24) % 72;
            // The foreground lies in 16 to 231, the 6x6x6 colour cube, and the background in 232
            // to 255, the grey ramp.
            const int colour = (k * 37 + row) % 216 + 16;
            data += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H\x1b[38;5;" +
                    std::to_string(colour) + ";48;5;" + std::to_string(255 - colour % 24) + "m" +
                    std::string(8, static_cast<char>('a' + (k + row) % 26));
        }
        data += "\x1b[0m";
        std::string json;
        tty::AppendJsonString(json, data);
        AppendEvent(out, static_cast<std::uint64_t>(k), json);
    }
    const int fd = Create(path);
    WriteAll(fd, out);
    ::close(fd);
    // The byte size of the whole cast, header included.
    return out.size();
}

}  // namespace bench
