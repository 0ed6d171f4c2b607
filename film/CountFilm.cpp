/*
 * Reads films in which each frame is a duration line followed by a fixed number of art lines.
 * OnIndexLine is fed one line at a time and keeps a small state: m_nArtSeen is -1 while a duration
 * line is expected and otherwise counts the art lines seen. A frame is appended to m_index,
 * starting at its duration line, once its last art line arrives, and at the end any partial frame
 * is appended or reported. Open checks only that the first line is a duration, then rewinds the
 * index file.
 */
#include "CountFilm.h"

#include <algorithm>

namespace film {

std::optional<std::uint32_t> CountFilm::ParseDuration(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    const auto last = line.find_last_not_of(" \t");
    // Trims spaces and tabs at both ends, so " 12\t" leaves "12"; an empty or internal-space
    // result fails below.
    const std::string_view digits = line.substr(first, last - first + 1);
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // Saturates at kMaxTicks at each digit, so a long run of digits keeps the largest value
        // the index takes.
        value =
            std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(c - '0'), FrameIndex::kMaxTicks);
    }
    // A duration of 0 counts as 1 tick.
    return std::max<std::uint32_t>(value, 1);
}

std::unique_ptr<CountFilm> CountFilm::Open(const std::string& path, int artLines, std::string& error) {
    auto film = std::unique_ptr<CountFilm>(new CountFilm);
    film->m_nArtLines = artLines;
    if (!film->OpenFile(path, false, error)) {
        return nullptr;
    }
    try {
        std::string first;
        film->NextIndexLine(first);
        if (!ParseDuration(first)) {
            error = "its first line is not a frame duration";
            return nullptr;
        }
        // Rewinds, so indexing starts again at the first line.
        film->m_indexFile.Seek(0, CStdioFile::begin);
    } catch (const CFileException& e) {
        error = DescribeFileError(e);
        return nullptr;
    }
    const std::size_t slash = path.find_last_of('/');
    film->m_title = slash == std::string::npos ? path : path.substr(slash + 1);
    return film;
}

void CountFilm::OnIndexLine(const std::string* line, std::uint64_t lineStart, bool atEnd) {
    ++m_nLine;
    if (atEnd) {
        // A frame was begun but never finished; with none whole in the index, the height given is
        // wrong for this film.
        if (m_nArtSeen > 0 && m_index.Size() == 0) {
            // Not one frame whole: the height given does not fit this film.
            const std::string n = std::to_string(m_nArtLines);
            m_indexProblem = "its first frame has " + std::to_string(m_nArtSeen) + " lines of art, not " + n +
                             " (--lines " + n + ")";
        } else if (m_nArtSeen > 0) {
            m_index.Append(m_nFrameStart, m_nTicks);  // a short last frame, padded
        }
        return;
    }
    if (m_nArtSeen < 0) {
        const auto ticks = ParseDuration(*line);
        if (!ticks) {
            // A blank line ends the film quietly; any other text also ends it but is reported.
            if (line->find_first_not_of(" \t") != std::string::npos) {
                m_indexProblem =
                    "line " + std::to_string(m_nLine) + " is not a frame duration; the film ends there";
            }
            m_bAllKnown = true;
            return;
        }
        m_nFrameStart = lineStart;
        m_nTicks = *ticks;
        m_nArtSeen = 0;
        // With no art lines, each duration line is a frame by itself.
        if (m_nArtLines == 0) {
            m_index.Append(m_nFrameStart, m_nTicks);
            m_nArtSeen = -1;
        }
        return;
    }
    // With 13 art lines, the 13th line after the duration completes the frame.
    if (++m_nArtSeen == m_nArtLines) {
        m_index.Append(m_nFrameStart, m_nTicks);
        m_nArtSeen = -1;
    }
}

}  // namespace film
