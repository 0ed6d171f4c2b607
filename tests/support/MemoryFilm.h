// MemoryFilm: a film held in memory, for tests and benchmarks. It is a film::Film like any
// reader's, so the player, the server and the playback use it as they use a file: its frames
// are lines of bytes with a duration each. Its index can be made to grow a few frames at a
// time, as a reader's does while it reads a long file.
#pragma once

#include "Film.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The part of a film held in memory whose frames are all known from the start, with durations
// of their own: nothing to index, and no problem. A film made frame by frame on the fly (a
// benchmark's film in colour, a test's pictures) adds its frames and their times.
class CompleteFilm : public film::Film {
public:
    bool HasDurations() const override { return true; }
    bool AllKnown() const override { return true; }
    void Index(std::size_t) override {}
    const std::string& IndexProblem() const override { return m_noProblem; }
    double IndexedFraction() const override { return 1.0; }

private:
    std::string m_noProblem;
};

class MemoryFilm final : public film::Film {
public:
    struct Frame {
        std::vector<std::string> lines;
        std::chrono::microseconds duration{0};
    };

    MemoryFilm(std::string title, std::vector<Frame> frames, film::Format format = film::Format::count);

    // Only `known` frames are known at first; each Index() finds `step` more.
    void RevealGradually(std::uint64_t known, std::uint64_t step);
    // Makes it a film without durations of its own, as a fixed-height or folder film is.
    void DropDurations() { m_bDurations = false; }
    // Makes the index end on a problem, as a reader's does on a read error or a bad line.
    void SetIndexProblem(std::string problem) { m_problem = std::move(problem); }
    // Gives every cell of every picture this style: a film in colour.
    void Paint(film::Style style) { m_paint = style; }

    film::Format GetFormat() const override { return m_format; }
    const std::string& Title() const override { return m_title; }
    bool HasDurations() const override { return m_bDurations; }
    std::uint64_t FramesKnown() const override { return m_nKnown; }
    bool AllKnown() const override { return m_nKnown == m_frames.size(); }
    void Index(std::size_t budgetBytes) override;
    const std::string& IndexProblem() const override { return m_problem; }
    double IndexedFraction() const override;
    film::Frame ReadFrame(std::uint64_t k) override;
    film::Picture ReadPicture(std::uint64_t k) override;
    film::FrameTime TimeOf(std::uint64_t k) const override;

private:
    std::string m_title;
    std::vector<Frame> m_frames;
    std::vector<std::uint64_t> m_startsUs;
    film::Format m_format;
    bool m_bDurations = true;
    std::uint64_t m_nKnown;
    std::uint64_t m_nStep = 0;
    std::string m_problem;
    std::optional<film::Style> m_paint;
};

// A film of `count` frames, each `ms` long, frame k showing "frame k" on the middle line of a
// box of `width` x `height` dots.
MemoryFilm NumberedFilm(int count, int ms, int width = 20, int height = 5);
