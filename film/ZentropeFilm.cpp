/*
 * Reads a text film whose frames each start with a line holding a run of dashes. Open requires the
 * first line to hold that mark and measures the frame height as the distance to the line's next
 * appearance. It then takes the title from that line and rewinds the index file. OnIndexLine then
 * counts lines, indexing each frame by its first line once the whole frame has been seen.
 */
#include "ZentropeFilm.h"

namespace film {

namespace {

constexpr std::string_view kSeparatorMark = "--------";
constexpr int kMaxFrameLines = 100;  // the repeat must stand within this many lines

// Strips spaces and tabs at both ends. An all-blank string gives an empty view.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

}  // namespace

// For "Intro ---------- part 1", the run around the eight-dash mark is widened to all of its
// dashes. The sides are trimmed and joined with one space, giving "Intro part 1". An empty side
// adds no space.
std::string ZentropeFilm::TitleOf(const std::string& firstLine) {
    const std::string_view line = firstLine;
    const std::size_t mark = line.find(kSeparatorMark);
    if (mark == std::string_view::npos) {
        return std::string(Trim(line));
    }
    std::size_t begin = mark;
    while (begin > 0 && line[begin - 1] == '-') --begin;
    std::size_t end = mark + kSeparatorMark.size();
    while (end < line.size() && line[end] == '-') ++end;
    const std::string_view before = Trim(line.substr(0, begin));
    const std::string_view after = Trim(line.substr(end));
    std::string title(before);
    if (!before.empty() && !after.empty()) title += ' ';
    title += after;
    return title;
}

std::unique_ptr<ZentropeFilm> ZentropeFilm::Open(const std::string& path, std::string& error) {
    auto film = std::unique_ptr<ZentropeFilm>(new ZentropeFilm);
    if (!film->OpenFile(path, true, error)) {
        return nullptr;
    }
    try {
        std::string first;
        film->NextIndexLine(first);
        if (first.find(kSeparatorMark) == std::string::npos) {
            error = "its first line holds no --------";
            return nullptr;
        }
        std::string line;
        for (int i = 0; i < kMaxFrameLines && film->NextIndexLine(line); ++i) {
            if (line.find(first) != std::string::npos) {
                film->m_nFrameLines = i;
                break;
            }
        }
        if (film->m_nFrameLines < 0) {
            error = "its first line does not come back within the next 100 lines";
            return nullptr;
        }
        film->m_title = TitleOf(first);
        film->m_indexFile.Seek(0, CStdioFile::begin);
    } catch (const CFileException& e) {
        error = DescribeFileError(e);
        return nullptr;
    }
    return film;
}

void ZentropeFilm::OnIndexLine(const std::string*, std::uint64_t lineStart, bool atEnd) {
    if (atEnd) {
        return;  // a short last frame is not shown
    }
    if (m_nLineInFrame == 0) {
        m_nFrameStart = lineStart;
    }
    // A frame is its mark line plus m_nFrameLines lines. It is indexed only when its last line
    // arrives, so an unfinished frame adds no entry.
    if (++m_nLineInFrame == m_nFrameLines + 1) {
        m_index.Append(m_nFrameStart, 0);
        m_nLineInFrame = 0;
    }
}

}  // namespace film
