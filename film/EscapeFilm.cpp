#include "EscapeFilm.h"

#include "AnsiText.h"
#include "EmulatedFilm.h"
#include "Emulator.h"
#include "LineSpeed.h"
#include "LineSpeedReader.h"
#include "Sauce.h"
#include "TextPicture.h"
#include "VtText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

namespace film {

namespace {

constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr int kConsoleRows = 25;

bool EndsWith(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view end = name.substr(name.size() - suffix.size());
    return std::equal(end.begin(), end.end(), suffix.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// An ESC followed by what starts a sequence: '[', a character set or line size choice, or a
// one-byte command (save, restore, index, reset...).
bool HoldsEscapeSequence(std::string_view bytes) {
    for (std::size_t at = bytes.find('\x1b'); at != std::string_view::npos && at + 1 < bytes.size();
         at = bytes.find('\x1b', at + 1)) {
        const auto next = static_cast<unsigned char>(bytes[at + 1]);
        if (next >= 0x20 && next < 0x7F) return true;
    }
    return false;
}

bool ReadAt(int fd, std::uint64_t offset, std::string& out, std::size_t n) {
    out.assign(n, '\0');
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out.data() + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    out.resize(done);
    return done == n;
}

// The last bytes of an open file of size bytes that may hold a SAUCE record with its comments.
std::string Tail(int fd, std::uint64_t size, std::size_t most) {
    std::string tail;
    const std::uint64_t n = std::min<std::uint64_t>(size, most);
    ReadAt(fd, size - n, tail, static_cast<std::size_t>(n));
    return tail;
}

// Where ANSI art without SAUCE ends: at its first 0x1A, searched for in the first searchBytes of
// the file. False in searched when the search stopped short of the file's end.
std::uint64_t DosEnd(int fd, std::uint64_t size, std::uint64_t searchBytes, bool& searched) {
    constexpr std::size_t kChunk = 64 * 1024;
    const std::uint64_t limit = std::min(size, searchBytes);
    std::string chunk;
    for (std::uint64_t at = 0; at < limit; at += chunk.size()) {
        const bool whole =
            ReadAt(fd, at, chunk, static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, limit - at)));
        const std::size_t found = chunk.find('\x1a');
        if (found != std::string::npos) {
            searched = true;
            return at + found;
        }
        if (!whole || chunk.empty()) break;  // a read problem: the reader meets it too
    }
    searched = limit == size;
    return size;
}

// A number of bytes as a person reads it: "4 MiB", "64 KiB", "100 bytes".
std::string ByteCount(std::uint64_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// SAUCE's title, author and group as one UTF-8 line: "Title by Author (Group)".
std::string SauceTitle(const Sauce& sauce) {
    const auto utf8 = [](const std::string& cp437) {
        std::string out;
        for (const char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<unsigned char>(c)));
        return out;
    };
    std::string title = utf8(sauce.title);
    if (!sauce.author.empty()) title += (title.empty() ? "by " : " by ") + utf8(sauce.author);
    if (!sauce.group.empty()) title += (title.empty() ? "(" : " (") + utf8(sauce.group) + ")";
    return title;
}

// The escape-code format of a file: whether it ends in a SAUCE record, whether its first 64 KiB
// hold an escape sequence, and its name.
std::optional<Format> ProbeEscapeCodes(bool sauce, bool escapes, std::string_view name) {
    if (sauce) return Format::ansi;
    const bool namedAnsi = EndsWith(name, ".ans");
    if (escapes) return namedAnsi ? Format::ansi : Format::vt;
    if (namedAnsi) return Format::ansi;
    if (EndsWith(name, ".vt")) return Format::vt;
    return std::nullopt;
}

}  // namespace

std::optional<Format> ProbeEscapeFile(const std::string& path, std::string_view head, std::string_view name) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<Format> format;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        // The record alone tells; its comments matter only to where the art ends.
        const bool sauce = Sauce::Parse(Tail(fd, size, Sauce::kRecordBytes), size).has_value();
        format = ProbeEscapeCodes(sauce, !sauce && HoldsEscapeSequence(head.substr(0, kHeadBytes)), name);
    }
    ::close(fd);
    return format;
}

std::unique_ptr<EmulatedFilm> OpenEscapeFilm(const std::string& path, Format format,
                                             const OpenOptions& options, std::string& error,
                                             EmulatedFilm::Settings base, std::uint64_t dosEndSearchBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);

    EmulatedFilm::Settings settings = base;
    settings.format = format;
    settings.TakeReading(options);
    RecordingHeader header;
    std::uint64_t streamBytes = size;
    std::unique_ptr<StreamTransform> transform;
    if (format == Format::ansi) {
        const std::optional<Sauce> sauce = Sauce::Parse(Tail(fd, size, Sauce::kMaxTailBytes), size);
        ConsoleRules rules;
        if (sauce) {
            streamBytes = sauce->artBytes;
            header.title = SauceTitle(*sauce);
            rules.iceColors = sauce->iceColors;
        } else {
            bool searched = true;
            streamBytes = DosEnd(fd, size, dosEndSearchBytes, searched);
            // Short, to fit the status line beside the frame and the times at 80 columns.
            if (!searched) settings.notice = "no Ctrl-Z in " + ByteCount(dosEndSearchBytes);
        }
        header.cols = sauce && sauce->width > 0 ? std::min<int>(sauce->width, Emulator::kMaxCols) : 80;
        header.rows = kConsoleRows;
        if (options.size) {
            std::tie(header.cols, header.rows) = *options.size;
        } else if (!sauce || !sauce->IsAnsimation()) {
            header.rows = std::clamp<int>(sauce ? sauce->lines : 0, kConsoleRows, Emulator::kMaxRows);
            rules.maxRows = Emulator::kMaxRows;
        }
        settings.console = rules;
        transform = std::make_unique<AnsiText>(options.encoding);
    } else {
        if (options.size) std::tie(header.cols, header.rows) = *options.size;
        std::string head;
        if (options.encoding == Encoding::automatic) {
            ReadAt(fd, 0, head,
                   static_cast<std::size_t>(std::min<std::uint64_t>(size, StreamText::kSampleBytes)));
        }
        transform = std::make_unique<VtText>(VtText::Decide(head, options.encoding));
    }
    const LineSpeed speed(options.baud, streamBytes);
    settings.uniform =
        EmulatedFilm::Settings::UniformFrames{speed.Frames(), speed.FrameBytes(), speed.UsPerByte()};
    auto reader =
        std::make_unique<LineSpeedReader>(fd, streamBytes, speed, std::move(header), std::move(transform));
    return std::make_unique<EmulatedFilm>(std::move(reader), settings);
}

}  // namespace film
