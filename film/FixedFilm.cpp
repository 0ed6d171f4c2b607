/*
 * Indexes a film cut every m_nLines lines. Each indexed line is counted, and once the count
 * reaches that height, a frame is appended at the byte where its first line started.
 */
#include "FixedFilm.h"

namespace film {

std::unique_ptr<FixedFilm> FixedFilm::Open(const std::string& path, int lines, std::string& error) {
    auto film = std::unique_ptr<FixedFilm>(new FixedFilm);
    film->m_nLines = lines;
    if (!film->OpenFile(path, false, error)) {
        return nullptr;
    }
    const std::size_t slash = path.find_last_of('/');
    film->m_title = slash == std::string::npos ? path : path.substr(slash + 1);
    return film;
}

void FixedFilm::OnIndexLine(const std::string*, std::uint64_t lineStart, bool atEnd) {
    if (atEnd) {
        if (m_nLineInFrame > 0 && m_index.Size() == 0) {
            // Not one frame whole: the height given does not fit this film.
            const std::string n = std::to_string(m_nLines);
            m_indexProblem = "holds " + std::to_string(m_nLineInFrame) + " lines, no whole frame of " + n +
                             " (--lines " + n + ")";
        } else if (m_nLineInFrame > 0) {
            m_index.Append(m_nFrameStart, 0);
        }
        return;
    }
    if (m_nLineInFrame == 0) {
        m_nFrameStart = lineStart;
    }
    if (++m_nLineInFrame == m_nLines) {
        m_index.Append(m_nFrameStart, 0);
        m_nLineInFrame = 0;
    }
}

}  // namespace film
