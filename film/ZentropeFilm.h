// ZentropeFilm: our own format, read by the window's rules. The first line holds "--------";
// the first of the next 100 lines that contains the whole first line ends the first frame and
// fixes the length of every frame; a short last frame is dropped. The separator line is not
// part of the frame shown; the first line, without its run of hyphens, is the title.
#pragma once

#include "LineFilm.h"

namespace film {

class ZentropeFilm : public LineFilm {
public:
    // Null with error set when the file is not a film of this format.
    static std::unique_ptr<ZentropeFilm> Open(const std::string& path, std::string& error);

    Format GetFormat() const override { return Format::zentrope; }
    bool HasDurations() const override { return false; }
    // Lines of a frame, the separator included.
    int FrameLength() const { return m_nFrameLines + 1; }

    // The first line without its run of hyphens and the spaces around it.
    static std::string TitleOf(const std::string& firstLine);

protected:
    void OnIndexLine(const std::string* line, std::uint64_t lineStart, bool atEnd) override;
    bool IndexNeedsText() const override { return false; }
    int FrameLines(std::uint64_t) const override { return m_nFrameLines + 1; }
    int LinesDropped() const override { return 1; }

private:
    int m_nFrameLines = -1;
    int m_nLineInFrame = 0;
    std::uint64_t m_nFrameStart = 0;
};

}  // namespace film
