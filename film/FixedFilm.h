// FixedFilm: no separators, every N lines a frame. A short last frame shows padded; a file of
// fewer than N lines holds no frame.
#pragma once

#include "LineFilm.h"

namespace film {

class FixedFilm : public LineFilm {
public:
    static std::unique_ptr<FixedFilm> Open(const std::string& path, int lines, std::string& error);

    Format GetFormat() const override { return Format::fixed; }
    bool HasDurations() const override { return false; }

protected:
    void OnIndexLine(const std::string* line, std::uint64_t lineStart, bool atEnd) override;
    bool IndexNeedsText() const override { return false; }
    int FrameLines(std::uint64_t) const override { return m_nLines; }
    int LinesDropped() const override { return 0; }

private:
    int m_nLines = 1;
    int m_nLineInFrame = 0;
    std::uint64_t m_nFrameStart = 0;
};

}  // namespace film
