// Playback on an in-memory film whose index grows when told: the clock, steps, jumps that wait
// for the index, speed steps, loop, the end, and the clock held across a stop.
#include "Playback.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = tty::Playback::Clock;

// n frames; durations (when given) in microseconds; Index() reveals `step` more frames.
class MemoryFilm : public film::Film {
public:
    MemoryFilm(std::uint64_t n, std::vector<std::uint64_t> durations, std::uint64_t known, std::uint64_t step)
        : m_n(n), m_durations(std::move(durations)), m_known(known), m_step(step) {}
    film::Format GetFormat() const override { return film::Format::count; }
    const std::string& Title() const override { return m_title; }
    bool HasDurations() const override { return !m_durations.empty(); }
    std::uint64_t FramesKnown() const override { return m_known; }
    bool AllKnown() const override { return m_known == m_n; }
    void Index(std::size_t) override { m_known = std::min(m_n, m_known + m_step); }
    const std::string& IndexProblem() const override { return m_problem; }
    void SetIndexProblem(std::string problem) { m_problem = std::move(problem); }
    double IndexedFraction() const override {
        return static_cast<double>(m_known) / static_cast<double>(m_n);
    }
    film::Frame ReadFrame(std::uint64_t k) override { return {{std::to_string(k)}, {}}; }
    film::FrameTime TimeOf(std::uint64_t k) const override {
        std::uint64_t start = 0;
        for (std::uint64_t i = 0; i < k; ++i) start += m_durations[i];
        return {start, m_durations[k]};
    }

private:
    std::uint64_t m_n;
    std::vector<std::uint64_t> m_durations;
    std::uint64_t m_known;
    std::uint64_t m_step;
    std::string m_title;
    std::string m_problem;
};

TEST(Playback, TheClockPassesFramesAtTheirDurationsAndSpeed) {
    MemoryFilm film(4, {100000, 300000, 100000, 100000}, 4, 0);
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, 30000, false, 1.0, false);
    p.Resume(t0);
    EXPECT_EQ(*p.NextDue(), t0 + 100ms);
    p.Advance(t0 + 99ms);
    EXPECT_EQ(p.Frame(), 0u);
    p.Advance(t0 + 100ms);
    EXPECT_EQ(p.Frame(), 1u);
    p.Faster();  // x2: the 300 ms frame's remaining 200 ms take 100 ms
    EXPECT_EQ(p.Speed(), 2.0);
    p.Advance(t0 + 200ms);
    EXPECT_EQ(p.Frame(), 1u);
    p.Advance(t0 + 251ms);
    EXPECT_EQ(p.Frame(), 2u);
    p.Advance(t0 + 400ms);
    EXPECT_TRUE(p.Finished());
    EXPECT_EQ(p.TotalUs(), 600000u);

    // --delay replaces the durations.
    tty::Playback fixed(film, 50000, true, 1.0, false);
    fixed.Resume(t0);
    fixed.Advance(t0 + 120ms);
    EXPECT_EQ(fixed.Frame(), 2u);
    EXPECT_EQ(fixed.TotalUs(), 200000u);
}

TEST(Playback, StepsPauseAndSpeedStepsStopAtTheirEnds) {
    MemoryFilm film(10, {}, 10, 0);
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, 30000, false, 1.0, false);
    p.Resume(t0);
    p.StepBack(t0);
    EXPECT_EQ(p.Frame(), 0u);
    EXPECT_TRUE(p.Paused());
    p.StepForward(t0);
    p.StepForward(t0);
    EXPECT_EQ(p.Frame(), 2u);
    p.Advance(t0 + 10s);
    EXPECT_EQ(p.Frame(), 2u);  // paused: the clock holds
    p.StepBack(t0);
    EXPECT_EQ(p.Frame(), 1u);
    EXPECT_EQ(p.ElapsedUs(), 30000u);
    for (int i = 0; i < 10; ++i) p.Faster();
    EXPECT_EQ(p.Speed(), 8.0);
    for (int i = 0; i < 10; ++i) p.Slower();
    EXPECT_EQ(p.Speed(), 0.25);
    EXPECT_EQ(tty::SpeedLabel(0.25), "x1/4");
    EXPECT_EQ(tty::SpeedLabel(8), "x8");
    tty::Playback odd(film, 30000, false, 1.5, false);
    odd.Faster();
    EXPECT_EQ(odd.Speed(), 2.0);
}

TEST(Playback, JumpsPastTheIndexWaitAndThenLand) {
    MemoryFilm film(1000, {}, 10, 100);
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, 30000, false, 1.0, false);
    p.Resume(t0);
    p.JumpTenth(5, t0);
    EXPECT_TRUE(p.JumpPending());
    EXPECT_EQ(p.Frame(), 0u);
    while (!film.AllKnown()) {
        film.Index(0);
        p.Advance(t0);
    }
    EXPECT_FALSE(p.JumpPending());
    EXPECT_EQ(p.Frame(), 500u);
    EXPECT_EQ(p.ElapsedUs(), 500u * 30000);
    p.JumpEnd(t0);
    EXPECT_EQ(p.Frame(), 999u);
    p.StepBack(t0);
    EXPECT_EQ(p.Frame(), 998u);
    p.JumpHome(t0);
    EXPECT_EQ(p.Frame(), 0u);
    p.JumpTenth(9, t0);
    EXPECT_EQ(p.Frame(), 900u);
}

TEST(Playback, PlayingWaitsForTheIndexAtTheLastKnownFrame) {
    MemoryFilm film(20, {}, 2, 5);
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, 10000, false, 1.0, false);
    p.Resume(t0);
    p.Advance(t0 + 100ms);
    EXPECT_EQ(p.Frame(), 1u);
    EXPECT_TRUE(p.WaitingForIndex());
    EXPECT_FALSE(p.Finished());
    film.Index(0);
    p.Advance(t0 + 105ms);
    EXPECT_EQ(p.Frame(), 2u);  // on from where it waited, not skipping what it missed
}

TEST(Playback, LoopStartsAgainAndWithoutItTheEndFinishes) {
    MemoryFilm film(3, {}, 3, 0);
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, 10000, false, 1.0, true);
    p.Resume(t0);
    p.Advance(t0 + 35ms);
    EXPECT_EQ(p.Frame(), 0u);
    EXPECT_FALSE(p.Finished());
    p.ToggleLoop();
    p.Advance(t0 + 65ms);
    EXPECT_TRUE(p.Finished());
    EXPECT_EQ(p.Frame(), 2u);
}

// The index stopped on a problem: the film has no more frames to go round to, so its end is
// the end, loop or not.
TEST(Playback, AFilmWhoseIndexStoppedOnAProblemEndsThereEvenWithLoop) {
    MemoryFilm film(2, {100000, 100000}, 2, 0);
    film.SetIndexProblem("line 5 is not a frame duration; the film ends there");
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, 30000, false, 1.0, true);
    p.Resume(t0);
    p.Advance(t0 + 150ms);
    EXPECT_EQ(p.Frame(), 1u);
    p.Advance(t0 + 250ms);
    EXPECT_TRUE(p.Finished());
    EXPECT_EQ(p.Frame(), 1u);
}

TEST(Playback, TheClockHoldsWhileStoppedAndGoesOnWhereItWas) {
    MemoryFilm film(100, {}, 100, 0);
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, 10000, false, 1.0, false);
    p.Resume(t0);
    p.Advance(t0 + 25ms);
    p.Hold(t0 + 25ms);
    EXPECT_FALSE(p.NextDue());
    p.Resume(t0 + 60s);
    p.Advance(t0 + 60s);
    EXPECT_EQ(p.Frame(), 2u);
    EXPECT_EQ(p.ElapsedUs(), 25000u);
    p.Advance(t0 + 60s + 10ms);
    EXPECT_EQ(p.Frame(), 3u);
}

}  // namespace
