// CountFilm: each frame is a line holding only a whole number, its duration in fifteenths of a
// second (0 counts as 1), then a fixed number of lines of art. A short last frame shows padded
// with empty lines (a first frame that short: no film); a line where a duration should stand
// and none does ends the film there.
// A 0x1A byte is an ordinary byte here, as in fixed-height films and frame files.
#pragma once

#include "LineFilm.h"

namespace film {

class CountFilm : public LineFilm {
public:
    static constexpr int kDefaultLines = 13;

    static std::unique_ptr<CountFilm> Open(const std::string& path, int artLines, std::string& error);

    Format GetFormat() const override { return Format::count; }
    bool HasDurations() const override { return true; }

    // The duration a line gives, or nullopt when it is not a whole number alone (spaces and
    // tabs around it allowed). Large values are kept as the index's largest.
    static std::optional<std::uint32_t> ParseDuration(std::string_view line);

protected:
    void OnIndexLine(const std::string* line, std::uint64_t lineStart, bool atEnd) override;
    bool IndexNeedsText() const override { return m_nArtSeen < 0; }
    int FrameLines(std::uint64_t) const override { return m_nArtLines + 1; }
    int LinesDropped() const override { return 1; }

private:
    int m_nArtLines = kDefaultLines;
    int m_nArtSeen = -1;  // -1: a duration line comes next
    std::uint64_t m_nFrameStart = 0;
    std::uint32_t m_nTicks = 0;
    std::uint64_t m_nLine = 0;
};

}  // namespace film
