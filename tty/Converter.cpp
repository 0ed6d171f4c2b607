#include "Converter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace tty {

namespace {

constexpr std::size_t kMaxDrawingLines = 99;

// What a file that is not a regular one is, as a message says it.
const char* KindOf(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR:
            return "a folder";
        case S_IFLNK:
            return "a symbolic link";
        case S_IFIFO:
            return "a FIFO";
        case S_IFSOCK:
            return "a socket";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        default:
            return "not a regular file";
    }
}

// The temporary file beside the output; removed by the destructor unless kept.
class TempOutput {
public:
    struct Outcome {
        int err = 0;                      // an errno
        const char* otherKind = nullptr;  // output was not a regular file: left as it was
    };

    explicit TempOutput(const std::string& output) {
        const std::size_t slash = output.find_last_of('/');
        const std::string dir = slash == std::string::npos ? "." : output.substr(0, slash + 1);
        m_path = (slash == std::string::npos ? "./" : dir) + ".zentrope-convert-XXXXXX";
        m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);
        if (m_fd < 0) m_path.clear();
    }
    ~TempOutput() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;

    bool Ok() const { return m_fd >= 0; }
    bool Write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Puts the temporary file at output and closes it; the temporary file is then gone either
    // way. Without replace, an output that exists is left alone (EEXIST). With replace, only a
    // regular file is replaced, and the new file takes its mode: the two names are exchanged
    // in one step and what came out from under output is looked at afterwards, so whatever is
    // at output at that moment is what the check sees; anything else is exchanged back.
    Outcome Commit(const std::string& output, bool replace) {
        Outcome outcome = Place(output, replace);
        if (::close(m_fd) != 0 && outcome.err == 0 && !outcome.otherKind) outcome.err = errno;
        m_fd = -1;
        return outcome;
    }

private:
    Outcome Place(const std::string& output, bool replace) {
        if (::fchmod(m_fd, 0644) != 0 || ::fsync(m_fd) != 0) return {errno, nullptr};
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE) == 0) {
                m_path.clear();
                return {};
            }
            if (errno != EEXIST || !replace) return {errno, nullptr};
            if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, output.c_str(), RENAME_EXCHANGE) != 0) {
                if (errno == ENOENT) continue;  // gone again in between: place it anew
                if (errno == EINVAL) return ReplaceWithoutExchange(output);
                return {errno, nullptr};
            }
            // The old output is now at m_path.
            struct stat old {};
            if (::lstat(m_path.c_str(), &old) != 0) return {errno, nullptr};
            if (!S_ISREG(old.st_mode)) {
                // Back as it was, and the temporary file at m_path again for the destructor.
                if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, output.c_str(), RENAME_EXCHANGE) != 0) {
                    m_path.clear();  // what is at m_path is not ours to remove
                }
                return {0, KindOf(old.st_mode)};
            }
            ::fchmod(m_fd, old.st_mode & 07777);
            ::unlink(m_path.c_str());
            m_path.clear();
            return {};
        }
        return {EEXIST, nullptr};
    }

    // For file systems without an exchange of names: the check and the rename are two steps.
    Outcome ReplaceWithoutExchange(const std::string& output) {
        struct stat old {};
        if (::lstat(output.c_str(), &old) != 0) return {errno, nullptr};
        if (!S_ISREG(old.st_mode)) return {0, KindOf(old.st_mode)};
        ::fchmod(m_fd, old.st_mode & 07777);
        if (::rename(m_path.c_str(), output.c_str()) != 0) return {errno, nullptr};
        m_path.clear();
        return {};
    }

    std::string m_path;
    int m_fd = -1;
};

// Blocks the signals that end a program while the output is written, so that an interrupted
// conversion still removes its temporary file; checked between frames.
class HeldSignals {
public:
    HeldSignals() {
        sigemptyset(&m_set);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&m_set, sig);
        ::sigprocmask(SIG_BLOCK, &m_set, &m_old);
    }
    ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &m_old, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    bool Pending() const {
        sigset_t pending;
        sigpending(&pending);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            if (sigismember(&pending, sig)) return true;
        }
        return false;
    }

private:
    sigset_t m_set{};
    sigset_t m_old{};
};

std::string FrameName(std::uint64_t k) {
    return "frame " + std::to_string(k + 1);
}

std::string AppendLine(std::string& out, const std::string& line) {
    out += line;
    // A line that ends in CR gets CR LF: the reader turns CR LF into LF and keeps the CR.
    out += (!line.empty() && line.back() == '\r') ? "\r\n" : "\n";
    return out;
}

std::string SliderNote(double unitMs) {
    const long slider = std::lround(unitMs);
    char text[160];
    if (slider < 10 || slider > 500) {
        std::snprintf(text, sizeof text,
                      "no slider position plays it at its own speed (a unit of %.4g ms is outside 10 to 500)",
                      unitMs);
    } else if (std::fabs(static_cast<double>(slider) - unitMs) < 1e-9) {
        std::snprintf(text, sizeof text,
                      "set the window's \"lenteur\" slider to %ld to play it at its own speed", slider);
    } else {
        std::snprintf(
            text, sizeof text,
            "set the window's \"lenteur\" slider to %ld to play it at its own speed (a unit of %.4g ms; "
            "%+.1f%%)",
            slider, unitMs, (static_cast<double>(slider) / unitMs - 1) * 100);
    }
    return text;
}

}  // namespace

ConvertResult ConvertFilm(film::Film& film, const ConvertOptions& options) {
    ConvertResult result;
    // Checked again when the file is put in place; this early look saves reading the film.
    struct stat st {};
    if (::lstat(options.output.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            result.message =
                options.output + " is " + KindOf(st.st_mode) + ", not a regular file; nothing written";
            return result;
        }
        if (!options.force) {
            result.message = options.output + " exists; --force replaces it";
            return result;
        }
    }
    while (!film.AllKnown()) film.Index(1 << 20);
    if (!film.IndexProblem().empty() && film.GetFormat() != film::Format::count) {
        result.message = film.IndexProblem();
        return result;
    }
    const std::uint64_t frames = film.FramesKnown();
    if (frames == 0) {
        result.message = "the film holds no frames";
        return result;
    }
    // Films without durations: each frame lasts the delay; with no unit given the unit is that
    // delay, so each frame is written once.
    const bool ownDurations = film.HasDurations() && !options.delayGiven;
    const double unitMs =
        options.unitGiven || ownDurations ? options.unitMs : static_cast<double>(options.delayUs) / 1000;

    // First pass: the tallest frame, and what cannot be written exactly.
    std::size_t tallest = 0;
    for (std::uint64_t k = 0; k < frames; ++k) {
        const film::Frame frame = film.ReadFrame(k);
        if (!frame.problem.empty()) {
            result.message = FrameName(k) + ": " + frame.problem;
            return result;
        }
        if (frame.lines.size() > kMaxDrawingLines) {
            result.message = FrameName(k) + " has " + std::to_string(frame.lines.size()) +
                             " lines; a zentrope frame holds at most 99";
            return result;
        }
        for (const std::string& line : frame.lines) {
            if (line.find('\x1a') != std::string::npos) {
                result.message = FrameName(k) + " holds a Ctrl-Z byte, which ends a zentrope file";
                return result;
            }
        }
        tallest = std::max(tallest, frame.lines.size());
    }
    std::string separator = "--------";
    const std::string& title = film.Title();
    if (!title.empty() && title.find_first_of("\r\n\x1a") == std::string::npos) separator += " " + title;

    HeldSignals held;
    TempOutput temp(options.output);
    if (!temp.Ok()) {
        result.message = "cannot write beside " + options.output + ": " + std::strerror(errno);
        return result;
    }
    std::string block;
    for (std::uint64_t k = 0; k < frames; ++k) {
        if (held.Pending()) {
            result.message = "interrupted; nothing written";
            return result;
        }
        film::Frame frame = film.ReadFrame(k);
        frame.lines.resize(tallest);
        if (k == 0) {
            for (std::size_t i = 0; i < frame.lines.size(); ++i) {
                if (frame.lines[i].find(separator) != std::string::npos) {
                    result.message = FrameName(k) + ", line " + std::to_string(i + 1) +
                                     " contains the separator line \"" + separator + "\"";
                    return result;
                }
            }
        }
        const double durationMs = ownDurations ? static_cast<double>(film.TimeOf(k).durationUs) / 1000
                                               : static_cast<double>(options.delayUs) / 1000;
        const auto repeats = std::max<long long>(1, std::llround(durationMs / unitMs));
        block.clear();
        AppendLine(block, separator);
        for (const std::string& line : frame.lines) AppendLine(block, line);
        for (long long r = 0; r < repeats; ++r) {
            if (!temp.Write(block)) {
                result.message = "cannot write beside " + options.output + ": " + std::strerror(errno);
                return result;
            }
            ++result.framesWritten;
        }
    }
    if (held.Pending()) {
        result.message = "interrupted; nothing written";
        return result;
    }
    const TempOutput::Outcome placed = temp.Commit(options.output, options.force);
    if (placed.otherKind) {
        result.message = options.output + " changed into " + placed.otherKind +
                         " while the film was written; nothing written";
        return result;
    }
    if (const int err = placed.err) {
        result.message = err == EEXIST ? options.output + " exists; --force replaces it"
                                       : "cannot write " + options.output + ": " + std::strerror(err);
        return result;
    }
    result.ok = true;
    result.message = "wrote " + options.output + ": " + std::to_string(frames) + " frames as " +
                     std::to_string(result.framesWritten) + "; " + SliderNote(unitMs);
    return result;
}

}  // namespace tty
