// Chooses the reader for a path: a folder is a folder film; a file is ours when its first line
// holds "--------", a count-line film when it holds a whole number alone; an asciicast recording
// is told by its first bytes (and refused until recordings are played); else a fixed-height film
// when a height was given.
#include "AsciicastReader.h"
#include "CStdioFile.h"
#include "CountFilm.h"
#include "FixedFilm.h"
#include "FolderFilm.h"
#include "ZentropeFilm.h"

#include <sys/stat.h>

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
    }
    return "?";
}

std::optional<Format> ParseFormat(std::string_view name) {
    for (const Format f : {Format::zentrope, Format::count, Format::fixed, Format::folder}) {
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

// The asciicast version when the file's first bytes are an asciicast header.
std::optional<int> ProbeRecording(const std::string& path) {
    std::string error;
    const auto stream = OpenFileStream(path, error);
    if (!stream) return std::nullopt;
    std::string head(64 * 1024, '\0');
    const long long n = stream->ReadAt(0, head.data(), head.size());
    if (n <= 0) return std::nullopt;
    head.resize(static_cast<std::size_t>(n));
    return ProbeAsciicast(head);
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
            } else if (const auto version = ProbeRecording(path)) {
                result.error =
                    "is an asciicast v" + std::to_string(*version) +
                    " recording; recordings need the emulated film, which this build does not have";
                return result;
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
    }
    if (result.film) result.film->SetTextEncoding(options.encoding);
    return result;
}

}  // namespace film
