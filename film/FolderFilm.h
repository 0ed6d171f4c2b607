// FolderFilm: a folder of frame files, one frame a file: the regular files whose names do not
// start with ".", in natural order. A frame file that cannot be read shows empty, with why.
#pragma once

#include "Film.h"

namespace film {

class FolderFilm : public Film {
public:
    // The most lines a frame file shows; the rest of a longer file is not read.
    static constexpr int kMaxFrameLines = 1000;

    static std::unique_ptr<FolderFilm> Open(const std::string& path, std::string& error);

    Format GetFormat() const override { return Format::folder; }
    const std::string& Title() const override { return m_title; }
    bool HasDurations() const override { return false; }
    std::uint64_t FramesKnown() const override { return m_names.size(); }
    bool AllKnown() const override { return true; }
    void Index(std::size_t) override {}
    const std::string& IndexProblem() const override { return m_problem; }
    double IndexedFraction() const override { return 1.0; }
    Frame ReadFrame(std::uint64_t k) override;
    FrameTime TimeOf(std::uint64_t) const override { return {}; }

    const std::vector<std::string>& Names() const { return m_names; }

private:
    std::string m_folder;
    std::string m_title;
    std::string m_problem;
    std::vector<std::string> m_names;
};

}  // namespace film
