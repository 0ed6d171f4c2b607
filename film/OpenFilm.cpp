// Chooses the reader for a path: a folder is a folder film; a file is ours when its first line
// holds "--------", a count-line film when it holds a whole number alone (plain files are told
// apart so first, exactly as the window does); else, when its magic bytes say it is compressed,
// the same choice is made on the bytes it holds; else an asciicast recording when its first
// bytes are an asciicast header, a ttyrec recording when they hold a plausible record header
// (text never does: its bytes would make a microsecond count of a million or more); else ANSI
// art or a VT100 animation (EscapeFilm); else a fixed-height film when a height was given.
#include "AsciicastReader.h"
#include "ByteStream.h"
#include "CStdioFile.h"
#include "CountFilm.h"
#include "Decompress.h"
#include "EmulatedFilm.h"
#include "EscapeFilm.h"
#include "FixedFilm.h"
#include "FolderFilm.h"
#include "TtyrecReader.h"
#include "ZentropeFilm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace film {

std::string_view FormatName(Format format) {
    switch (format) {
        case Format::zentrope:
            return "zentrope";
        case Format::count:
            return "count";
        case Format::fixed:
            return "fixed";
        case Format::folder:
            return "folder";
        case Format::ttyrec:
            return "ttyrec";
        case Format::asciicast:
            return "asciicast";
        case Format::vt:
            return "vt";
        case Format::ansi:
            return "ansi";
    }
    return "?";
}

std::optional<Format> ParseFormat(std::string_view name) {
    for (const Format f : {Format::zentrope, Format::count, Format::fixed, Format::folder, Format::ttyrec,
                           Format::asciicast, Format::vt, Format::ansi}) {
        if (FormatName(f) == name) return f;
    }
    return std::nullopt;
}

namespace {

// The first line of a file, cut as the readers cut it; nullopt with error when unreadable.
std::optional<std::string> FirstLine(const std::string& path, std::string& error) {
    CStdioFile file;
    CFileException e(CFileException::none, 0, CString());
    if (!file.Open(CString(path), CStdioFile::modeRead | CStdioFile::typeText | CStdioFile::shareDenyNone,
                   &e)) {
        error = std::strerror(e.m_lOsError);
        return std::nullopt;
    }
    try {
        CString line;
        file.ReadString(line, kMaxLineBytes);
        return line.Str();
    } catch (const CFileException& ex) {
        error = DescribeFileError(ex);
        return std::nullopt;
    }
}

// The format a plain first line shows by itself.
std::optional<Format> FormatOfFirstLine(const std::string& first) {
    if (first.find("--------") != std::string::npos) return Format::zentrope;
    if (CountFilm::ParseDuration(first)) return Format::count;
    return std::nullopt;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* const kFitsNoFormat =
    "fits no film format (its first line holds neither -------- nor a duration; "
    "--lines N reads it as frames of N lines)";

// How much of a file the recordings' probes look at, and what tells a compression format.
constexpr std::size_t kProbeBytes = 64 * 1024;
constexpr std::size_t kMagicBytes = 8;

// The first bytes of a file, enough to probe a recording's first two records.
std::string FirstBytes(const std::string& path, std::size_t n) {
    std::string bytes(n, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, bytes.data() + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

// The recording format the first bytes of a stream of size bytes show, if any.
std::optional<Format> ProbeRecording(std::string_view head, std::uint64_t size) {
    if (ProbeAsciicast(head)) return Format::asciicast;
    if (TtyrecReader::Probe(head, size)) return Format::ttyrec;
    return std::nullopt;
}

// The format past a plain first line that shows none: a recording by head (the first kProbeBytes
// of a stream of size bytes, UINT64_MAX while that is unknown), then an escape-code film by SAUCE
// at the end of the file at path or escapes in head, then a fixed-height film with --lines. Before
// the end is looked at, wholeFile makes it readable (a compressed file decompresses all of it).
std::optional<Format> FormatPastTheFirstLine(const std::string& path, std::string_view head,
                                             std::uint64_t size, std::string_view name,
                                             const OpenOptions& options,
                                             const std::function<void()>& wholeFile) {
    if (const std::optional<Format> recording = ProbeRecording(head, size)) return recording;
    wholeFile();
    if (const std::optional<Format> escapes = ProbeEscapeFile(path, head, name)) return escapes;
    if (options.lines) return Format::fixed;
    return std::nullopt;
}

EmulatedFilm::Settings RecordingSettings(Format format, const OpenOptions& options) {
    EmulatedFilm::Settings settings;
    settings.format = format;
    settings.idleLimitS = options.idleLimitS;
    settings.TakeReading(options);
    return settings;
}

// A recording reads its file through a byte stream, which decompresses a compressed one as far
// as the reads ask; stream is one already open (a compressed file whose first bytes were read to
// choose the format), else the file at path is opened.
std::unique_ptr<Film> OpenRecordingFile(const std::string& path, Format format, const OpenOptions& options,
                                        std::unique_ptr<ByteStream> stream, std::string& error) {
    if (!stream) stream = OpenFileStream(path, error);
    if (!stream) return nullptr;
    std::unique_ptr<RecordingReader> reader;
    if (format == Format::ttyrec) {
        reader = TtyrecReader::Open(std::move(stream), options.size, error, options.encoding);
    } else {
        reader = OpenAsciicast(std::move(stream), error);
    }
    if (!reader) return nullptr;
    return OpenRecording(std::move(reader), RecordingSettings(format, options));
}

// The reader of format. readPath is what the text readers open (a compressed file's
// decompressed copy); a recording reads stream, or else the file at path.
std::unique_ptr<Film> OpenFormat(const std::string& path, const std::string& readPath, Format format,
                                 const OpenOptions& options, std::string& error,
                                 std::unique_ptr<ByteStream> stream) {
    switch (format) {
        case Format::zentrope:
            return ZentropeFilm::Open(readPath, error);
        case Format::count:
            return CountFilm::Open(readPath, options.lines.value_or(CountFilm::kDefaultLines), error);
        case Format::fixed:
            if (!options.lines) {
                error = "a fixed-height film needs --lines N";
                return nullptr;
            }
            return FixedFilm::Open(readPath, *options.lines, error);
        case Format::folder:
            return FolderFilm::Open(readPath, error);
        case Format::ttyrec:
        case Format::asciicast:
            return OpenRecordingFile(path, format, options, std::move(stream), error);
        case Format::vt:
        case Format::ansi:
            return OpenEscapeFilm(readPath, format, options, error);
    }
    return nullptr;
}

// The film of format, its text decoded by the encoding given; an escape-code film's title is
// UTF-8 already, whatever its stream's encoding.
std::unique_ptr<Film> OpenReader(const std::string& path, const std::string& readPath, Format format,
                                 const OpenOptions& options, std::string& error,
                                 std::unique_ptr<ByteStream> stream = nullptr) {
    std::unique_ptr<Film> film = OpenFormat(path, readPath, format, options, error, std::move(stream));
    if (film && format != Format::vt && format != Format::ansi) film->SetTextEncoding(options.encoding);
    return film;
}

// A compressed file: the format is chosen on the bytes it holds, as for a plain file. The text
// readers read a plain file by path, so for them the whole stream is decompressed first into the
// unlinked temporary file, which they open through /proc/self/fd; the film keeps it alive through
// its own descriptors, and nothing is left behind. A recording takes the stream itself and
// decompresses on as it reads, from where the choice of format left it.
OpenResult OpenCompressed(const std::string& path, const OpenOptions& options) {
    OpenResult result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.error = std::strerror(errno);
        return result;
    }
    std::unique_ptr<DecompressedStream> stream = DecompressedStream::Open(fd, result.error);
    ::close(fd);
    if (!stream) return result;
    const std::string copy = "/proc/self/fd/" + std::to_string(stream->Descriptor());
    std::optional<Format> format = options.format;
    if (!format) {
        stream->Fill(kMaxLineBytes + 2);  // the first line whole, or as far as the readers cut it
        const auto first = FirstLine(copy, result.error);
        if (!first) return result;
        format = FormatOfFirstLine(*first);
        if (!format) {
            stream->Fill(kProbeBytes);
            format = FormatPastTheFirstLine(copy, FirstBytes(copy, kProbeBytes),
                                            stream->Complete() ? stream->Available() : UINT64_MAX,
                                            BaseName(path), options, [&stream] { stream->Fill(UINT64_MAX); });
        }
        if (!format) {
            result.error = std::string("is ") + std::string(CompressionName(stream->Kind())) +
                           "-compressed and what it holds " + kFitsNoFormat;
            if (!stream->Problem().empty()) result.error += " (" + stream->Problem() + ")";
            return result;
        }
    }
    if (*format == Format::folder) {
        result.error = "is a file, not a folder";
        return result;
    }
    const bool recording = *format == Format::asciicast || *format == Format::ttyrec;
    if (recording) {
        // Decompressed on as the recording is read.
        result.film =
            OpenReader(path, copy, *format, options, result.error, DecompressingStream(std::move(stream)));
        return result;
    }
    stream->Fill(UINT64_MAX);
    auto film = OpenReader(path, copy, *format, options, result.error);
    if (!film) return result;
    if (!film->IsTerminalRecording()) {
        auto* lineFilm = static_cast<LineFilm*>(film.get());
        if (*format != Format::zentrope) lineFilm->SetTitle(BaseName(path));
        if (!stream->Problem().empty()) lineFilm->SetEndProblem(stream->Problem());
    }
    result.film = std::move(film);
    return result;
}

}  // namespace

OpenResult OpenFilm(const std::string& path, const OpenOptions& options) {
    OpenResult result;
    struct stat st {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) {
        result.error = std::strerror(path.find('\0') != std::string::npos ? ENOENT : errno);
        return result;
    }
    const bool isFolder = S_ISDIR(st.st_mode);
    if (!isFolder && !S_ISREG(st.st_mode)) {
        result.error = "not a regular file or folder";
        return result;
    }
    std::optional<Format> format = options.format;
    if (isFolder) {
        if (!format) format = Format::folder;
    } else {
        // A plain first line wins over magic bytes, whether the format is given or not: the
        // window reads such a file as text, so it is never taken for a compressed one.
        const auto first = FirstLine(path, result.error);
        if (!first) return result;
        const std::optional<Format> plain = FormatOfFirstLine(*first);
        // The first bytes, read once: the compression's magic and every probe look at them.
        const std::string head = plain ? std::string() : FirstBytes(path, format ? kMagicBytes : kProbeBytes);
        if (!plain && CompressionOf(head) != Compression::none) return OpenCompressed(path, options);
        if (!format) format = plain;
        if (!format)
            format = FormatPastTheFirstLine(path, head, static_cast<std::uint64_t>(st.st_size),
                                            BaseName(path), options, [] {});
        if (!format) {
            result.error = kFitsNoFormat;
            return result;
        }
    }
    if (isFolder != (*format == Format::folder)) {
        if (isFolder) {
            // Appended piece by piece: GCC 12 at -O3 may see a false overlap in "..." + std::string.
            result.error = "is a folder, not a ";
            result.error += FormatName(*format);
            result.error += " film";
        } else {
            result.error = "is a file, not a folder";
        }
        return result;
    }
    result.film = OpenReader(path, path, *format, options, result.error);
    return result;
}

}  // namespace film
