/*
 * Implements the line-by-line film. OpenFile opens two text handles on one path, plus a raw
 * descriptor that is used only to ask the file's size. Index moves the index handle forward a byte
 * budget at a time and passes each line's start offset to the format's OnIndexLine. It stops for
 * good, by setting m_bAllKnown, at the end of the film, when the file has shrunk, or on a file
 * error. ReadFrame seeks the frame handle to an indexed offset and checks the current size against
 * the frame's bounds before it reads. TimeOf turns the index's ticks into microseconds.
 */
#include "LineFilm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace film {

std::string DescribeFileError(const CFileException& e) {
    // The OS error number is turned into text by std::strerror and placed after the file name.
    return "read error in " + e.m_strFileName.Str() + ": " + std::strerror(e.m_lOsError);
}

bool LineFilm::OpenFile(const std::string& path, bool ctrlZEnds, std::string& error) {
    // keepCtrlZ is added only when ctrlZEnds is false. Both handles use the same flags, so both
    // see the same end of film.
    const UINT flags = CStdioFile::modeRead | CStdioFile::typeText | CStdioFile::shareDenyNone |
                       (ctrlZEnds ? 0u : static_cast<UINT>(CStdioFile::keepCtrlZ));
    CFileException e(CFileException::none, 0, CString());
    // The frame handle is tried only if the index handle opened. Both share e, so error describes
    // whichever Open failed.
    if (!m_indexFile.Open(CString(path), flags, &e) || !m_frameFile.Open(CString(path), flags, &e)) {
        error = std::strerror(e.m_lOsError);
        return false;
    }
    // Non-blocking: should the path have become a FIFO since, the open must not wait for a writer.
    m_sizeFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // The size is fixed here for IndexedFraction. A failed ::open leaves m_sizeFd at -1, which
    // SizeNow treats as unknown, so OpenFile still succeeds and m_nFileBytes is 0.
    m_nFileBytes = SizeNow().value_or(0);
    return true;
}

LineFilm::~LineFilm() {
    if (m_sizeFd >= 0) ::close(m_sizeFd);
}

std::optional<std::uint64_t> LineFilm::SizeNow() const {
    struct stat st {};
    // Only a regular file reports a size, so a FIFO or device skips every shrink check.
    if (m_sizeFd < 0 || ::fstat(m_sizeFd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::uint64_t> LineFilm::FrameEnd(std::uint64_t k) const {
    // Frame k ends where frame k+1 starts. With 3 frames indexed, FrameEnd(1) is Offset(2), while
    // FrameEnd(2) is m_nIndexEnd once the index reached the end cleanly, and unknown otherwise.
    if (k + 1 < m_index.Size()) return m_index.Offset(k + 1);
    if (m_bAllKnown && m_indexProblem.empty()) return m_nIndexEnd;
    return std::nullopt;
}

double LineFilm::IndexedFraction() const {
    if (m_bAllKnown || m_nFileBytes == 0) return 1.0;
    // A position of 500 in a 2000-byte file gives 0.25. A file grown past its size at open is
    // capped at 1.0.
    return std::min(1.0, static_cast<double>(m_indexFile.GetPosition()) / static_cast<double>(m_nFileBytes));
}

bool LineFilm::NextIndexLine(std::string& line) {
    // The line is copied out even when nothing was read.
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
    // Lines already buffered may lie past a new, shorter end: the size is looked at first.
    const auto shrank = [this] {
        const std::optional<std::uint64_t> size = SizeNow();
        if (!size || *size >= m_indexFile.GetPosition()) return false;
        m_indexProblem = "the file shrank to " + std::to_string(*size) +
                         " bytes while it was read (read to byte " +
                         std::to_string(m_indexFile.GetPosition()) + ")";
        m_bAllKnown = true;
        return true;
    };
    if (shrank()) return;
    try {
        const std::uint64_t begin = m_indexFile.GetPosition();
        std::string line;
        // A do-while, so each call reads at least one line even with a budget of 0. It stops after
        // the first line that takes the handle budgetBytes or more past begin.
        do {
            // Asked again for each line, so the format's answer may differ from line to line.
            const bool text = IndexNeedsText();
            // Taken before the read, so OnIndexLine gets the offset of the line's first byte.
            const std::uint64_t lineStart = m_indexFile.GetPosition();
            const bool got = text ? NextIndexLine(line) : SkipIndexLine();
            if (!got) {
                // A read that finds no more lines may be caused by truncation, so the size is
                // checked again before this counts as a normal end.
                if (shrank()) return;
                // Recorded before the atEnd call, which gets the end offset as lineStart so the
                // format can close its last frame.
                m_nIndexEnd = m_indexFile.GetPosition();
                OnIndexLine(nullptr, lineStart, true);
                // A problem already set, for instance by OnIndexLine, is kept ahead of the
                // decompression end problem.
                if (m_indexProblem.empty()) m_indexProblem = m_endProblem;
                m_bAllKnown = true;
                return;
            }
            OnIndexLine(text ? &line : nullptr, lineStart, false);
        } while (!m_bAllKnown && m_indexFile.GetPosition() - begin < budgetBytes);
    } catch (const CFileException& e) {
        // A file error ends indexing with its text. The frames already indexed stay usable.
        m_indexProblem = DescribeFileError(e);
        m_bAllKnown = true;
    }
}

Frame LineFilm::ReadFrame(std::uint64_t k) {
    Frame frame;
    const int total = FrameLines(k);
    const int dropped = LinesDropped();
    // With total 24 and dropped 1, the frame keeps 23 lines and the first line read is discarded.
    // The lines start empty, so an early return shows blank lines.
    frame.lines.resize(static_cast<std::size_t>(total - dropped));
    const std::uint64_t start = m_index.Offset(k);
    const std::optional<std::uint64_t> end = FrameEnd(k);
    // The check is made before seeking, so a frame that lies past the file's current end is never
    // read.
    if (const std::optional<std::uint64_t> size = SizeNow();
        size && (*size < start || (end && *size < *end))) {
        frame.problem = "the file shrank to " + std::to_string(*size) + " bytes while it played: frame " +
                        std::to_string(k + 1) +
                        (*size < start ? " starts at byte " + std::to_string(start)
                                       : " ends at byte " + std::to_string(*end));
        return frame;
    }
    try {
        // Only the frame handle moves, so the index handle keeps its place.
        m_frameFile.Seek(static_cast<LONGLONG>(start), CStdioFile::begin);
        for (int i = 0; i < total; ++i) {
            if (!m_frameFile.ReadString(m_line, kMaxLineBytes)) {
                // A short last frame shows padded with empty lines; any other was cut under us.
                if (k + 1 < m_index.Size()) {
                    // Every line is blanked, so a partly read frame is never shown.
                    frame.lines.assign(frame.lines.size(), std::string());
                    frame.problem = "the file changed while it played: frame " + std::to_string(k + 1) +
                                    " came back short";
                }
                break;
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
    // The rate is 15 ticks a second unless the format overrides it.
    const auto tps = static_cast<std::uint64_t>(TicksPerSecond());
    const std::uint64_t start = m_index.StartTicks(k);
    const std::uint64_t end = start + m_index.Ticks(k);
    // Start and end are converted separately and then subtracted, so frames join without rounding
    // gaps. At 15 ticks a second, a frame starting at tick 1 and lasting 1 tick gives a start of
    // 66666 us and a length of 133333 - 66666 = 66667 us.
    const std::uint64_t startUs = start * 1000000 / tps;
    return {startUs, end * 1000000 / tps - startUs};
}

}  // namespace film
