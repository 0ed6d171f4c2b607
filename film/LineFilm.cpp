#include "LineFilm.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace film {

std::string DescribeFileError(const CFileException& e) {
    return "read error in " + e.m_strFileName.Str() + ": " + std::strerror(e.m_lOsError);
}

bool LineFilm::OpenFile(const std::string& path, bool ctrlZEnds, std::string& error) {
    const UINT flags = CStdioFile::modeRead | CStdioFile::typeText | CStdioFile::shareDenyNone |
                       (ctrlZEnds ? 0u : static_cast<UINT>(CStdioFile::keepCtrlZ));
    CFileException e(CFileException::none, 0, CString());
    if (!m_indexFile.Open(CString(path), flags, &e) || !m_frameFile.Open(CString(path), flags, &e)) {
        error = std::strerror(e.m_lOsError);
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) m_nFileBytes = static_cast<std::uint64_t>(st.st_size);
    return true;
}

double LineFilm::IndexedFraction() const {
    if (m_bAllKnown || m_nFileBytes == 0) return 1.0;
    return std::min(1.0, static_cast<double>(m_indexFile.GetPosition()) / static_cast<double>(m_nFileBytes));
}

bool LineFilm::NextIndexLine(std::string& line) {
    const bool got = m_indexFile.ReadString(m_line, kMaxLineBytes) != FALSE;
    line = m_line.Str();
    return got;
}

bool LineFilm::SkipIndexLine() {
    return m_indexFile.ReadString(m_line, 0) != FALSE;
}

void LineFilm::Index(std::size_t budgetBytes) {
    if (m_bAllKnown) {
        return;
    }
    try {
        const std::uint64_t begin = m_indexFile.GetPosition();
        std::string line;
        do {
            const bool text = IndexNeedsText();
            const std::uint64_t lineStart = m_indexFile.GetPosition();
            const bool got = text ? NextIndexLine(line) : SkipIndexLine();
            if (!got) {
                OnIndexLine(nullptr, lineStart, true);
                m_bAllKnown = true;
                return;
            }
            OnIndexLine(text ? &line : nullptr, lineStart, false);
        } while (!m_bAllKnown && m_indexFile.GetPosition() - begin < budgetBytes);
    } catch (const CFileException& e) {
        m_indexProblem = DescribeFileError(e);
        m_bAllKnown = true;
    }
}

Frame LineFilm::ReadFrame(std::uint64_t k) {
    Frame frame;
    const int total = FrameLines(k);
    const int dropped = LinesDropped();
    frame.lines.resize(static_cast<std::size_t>(total - dropped));
    try {
        m_frameFile.Seek(static_cast<LONGLONG>(m_index.Offset(k)), CStdioFile::begin);
        for (int i = 0; i < total; ++i) {
            if (!m_frameFile.ReadString(m_line, kMaxLineBytes)) {
                break;  // a short last frame shows padded with empty lines
            }
            if (i >= dropped) {
                frame.lines[static_cast<std::size_t>(i - dropped)] = m_line.Str();
            }
        }
    } catch (const CFileException& e) {
        frame.lines.assign(frame.lines.size(), std::string());
        frame.problem = DescribeFileError(e);
    }
    return frame;
}

FrameTime LineFilm::TimeOf(std::uint64_t k) const {
    if (!HasDurations()) {
        return {};
    }
    const auto tps = static_cast<std::uint64_t>(TicksPerSecond());
    const std::uint64_t start = m_index.StartTicks(k);
    const std::uint64_t end = start + m_index.Ticks(k);
    const std::uint64_t startUs = start * 1000000 / tps;
    return {startUs, end * 1000000 / tps - startUs};
}

}  // namespace film
