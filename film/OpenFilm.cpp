// Chooses the reader for a path: a folder is a folder film; a file is ours when its first line
// holds "--------", a count-line film when it holds a whole number alone, else a fixed-height
// film when a height was given; a ttyrec recording when its first bytes hold a plausible record
// header (text never does: its bytes would make a microsecond count of a million or more).
#include "CStdioFile.h"
#include "CountFilm.h"
#include "EmulatedFilm.h"
#include "FixedFilm.h"
#include "FolderFilm.h"
#include "TtyrecReader.h"
#include "ZentropeFilm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    }
    return "?";
}

std::optional<Format> ParseFormat(std::string_view name) {
    for (const Format f : {Format::zentrope, Format::count, Format::fixed, Format::folder, Format::ttyrec}) {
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

// The first bytes of a file, enough to probe a recording's first two records.
std::string FirstBytes(const std::string& path, std::size_t n) {
    std::string bytes(n, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

std::unique_ptr<Film> OpenTtyrec(const std::string& path, const OpenOptions& options, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<TtyrecReader> reader = TtyrecReader::Open(fd, options.size, error);
    if (!reader) return nullptr;
    EmulatedFilm::Settings settings;
    settings.format = Format::ttyrec;
    settings.showCursor = options.showCursor;
    settings.idleLimitS = options.idleLimitS;
    return OpenRecording(std::move(reader), settings);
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
    if (!format) {
        if (isFolder) {
            format = Format::folder;
        } else {
            const auto first = FirstLine(path, result.error);
            if (!first) return result;
            if (first->find("--------") != std::string::npos) {
                format = Format::zentrope;
            } else if (CountFilm::ParseDuration(*first)) {
                format = Format::count;
            } else if (TtyrecReader::Probe(FirstBytes(path, 64 * 1024),
                                           static_cast<std::uint64_t>(st.st_size))) {
                format = Format::ttyrec;
            } else if (options.lines) {
                format = Format::fixed;
            } else {
                result.error =
                    "fits no film format (its first line holds neither -------- nor a duration; "
                    "--lines N reads it as frames of N lines)";
                return result;
            }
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
    switch (*format) {
        case Format::zentrope:
            result.film = ZentropeFilm::Open(path, result.error);
            break;
        case Format::count:
            result.film =
                CountFilm::Open(path, options.lines.value_or(CountFilm::kDefaultLines), result.error);
            break;
        case Format::fixed:
            if (!options.lines) {
                result.error = "a fixed-height film needs --lines N";
                return result;
            }
            result.film = FixedFilm::Open(path, *options.lines, result.error);
            break;
        case Format::folder:
            result.film = FolderFilm::Open(path, result.error);
            break;
        case Format::ttyrec:
            result.film = OpenTtyrec(path, options, result.error);
            break;
    }
    if (result.film) result.film->SetTextEncoding(options.encoding);
    return result;
}

}  // namespace film
