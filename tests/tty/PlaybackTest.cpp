// Playback on an in-memory film whose index grows when told: the clock, steps, jumps that wait
// for the index, speed steps, loop, the end, and the clock held across a stop; then a server
// viewer's settings: the end hold, the loop, the status clock, a stall, zero durations.
#include "Playback.h"

#include "MemoryFilm.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = tty::Playback::Clock;

// n frames; durations (when given) in microseconds, else the playback's delay applies;
// known at first, and Index() reveals `step` more.
MemoryFilm FilmOf(std::uint64_t n, const std::vector<std::uint64_t>& durations, std::uint64_t known,
                  std::uint64_t step) {
    std::vector<MemoryFilm::Frame> frames;
    for (std::uint64_t k = 0; k < n; ++k) {
        const auto us = durations.empty() ? 0 : static_cast<std::int64_t>(durations[k]);
        frames.push_back({{std::to_string(k)}, std::chrono::microseconds(us)});
    }
    MemoryFilm film("", std::move(frames));
    if (durations.empty()) film.DropDurations();
    film.RevealGradually(known, step);
    return film;
}

tty::PlaybackSettings Local(std::uint64_t delayUs, bool overrideDurations, double speed, bool loop) {
    tty::PlaybackSettings s;
    s.delayUs = delayUs;
    s.overrideDurations = overrideDurations;
    s.speed = speed;
    s.loop = loop;
    return s;
}

TEST(Playback, TheClockPassesFramesAtTheirDurationsAndSpeed) {
    MemoryFilm film = FilmOf(4, {100000, 300000, 100000, 100000}, 4, 0);
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, Local(30000, false, 1.0, false), t0);
    EXPECT_EQ(*p.NextDue(), t0 + 100ms);
    p.Advance(t0 + 99ms);
    EXPECT_EQ(p.Frame(), 0u);
    p.Advance(t0 + 100ms);
    EXPECT_EQ(p.Frame(), 1u);
    p.Faster(t0 + 100ms);  // x2: the 300 ms frame's remaining 200 ms take 100 ms
    EXPECT_EQ(p.Speed(), 2.0);
    p.Advance(t0 + 200ms);
    EXPECT_EQ(p.Frame(), 1u);
    p.Advance(t0 + 251ms);
    EXPECT_EQ(p.Frame(), 2u);
    p.Advance(t0 + 400ms);
    EXPECT_TRUE(p.Finished());
    EXPECT_EQ(p.TotalUs(), 600000u);

    // --delay replaces the durations.
    tty::Playback fixed(film, Local(50000, true, 1.0, false), t0);
    fixed.Advance(t0 + 120ms);
    EXPECT_EQ(fixed.Frame(), 2u);
    EXPECT_EQ(fixed.TotalUs(), 200000u);
}

TEST(Playback, StepsPauseAndSpeedStepsStopAtTheirEnds) {
    MemoryFilm film = FilmOf(10, {}, 10, 0);
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, Local(30000, false, 1.0, false), t0);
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
    for (int i = 0; i < 10; ++i) p.Faster(t0);
    EXPECT_EQ(p.Speed(), 8.0);
    for (int i = 0; i < 10; ++i) p.Slower(t0);
    EXPECT_EQ(p.Speed(), 0.25);
    EXPECT_EQ(tty::SpeedLabel(0.25), "x1/4");
    EXPECT_EQ(tty::SpeedLabel(8), "x8");
    tty::Playback odd(film, Local(30000, false, 1.5, false), t0);
    odd.Faster(t0);
    EXPECT_EQ(odd.Speed(), 2.0);
}

TEST(Playback, JumpsPastTheIndexWaitAndThenLand) {
    MemoryFilm film = FilmOf(1000, {}, 10, 100);
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, Local(30000, false, 1.0, false), t0);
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

TEST(Playback, AJumpToAFrameLandsAtOnceOrAtTheLastKnownAndCancelsAPendingJump) {
    MemoryFilm film = FilmOf(1000, {}, 10, 100);
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, Local(30000, false, 1.0, false), t0);
    p.JumpTenth(5, t0);
    ASSERT_TRUE(p.JumpPending());
    p.JumpTo(7, t0);
    EXPECT_FALSE(p.JumpPending());
    EXPECT_EQ(p.Frame(), 7u);
    EXPECT_EQ(p.ElapsedUs(), 7u * 30000);
    EXPECT_FALSE(p.Paused());
    p.JumpTo(500, t0);  // not known yet: the last frame known
    EXPECT_EQ(p.Frame(), 9u);
    while (!film.AllKnown()) film.Index(0);
    p.TogglePause(t0);
    p.JumpTo(500, t0);
    EXPECT_EQ(p.Frame(), 500u);
    EXPECT_TRUE(p.Paused());
}

TEST(Playback, PlayingWaitsForTheIndexAtTheLastKnownFrame) {
    MemoryFilm film = FilmOf(20, {}, 2, 5);
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, Local(10000, false, 1.0, false), t0);
    p.Advance(t0 + 100ms);
    EXPECT_EQ(p.Frame(), 1u);
    EXPECT_TRUE(p.WaitingForIndex());
    EXPECT_FALSE(p.Finished());
    film.Index(0);
    p.Advance(t0 + 105ms);
    EXPECT_EQ(p.Frame(), 2u);  // on from where it waited, not skipping what it missed
}

TEST(Playback, LoopStartsAgainAndWithoutItTheEndFinishes) {
    MemoryFilm film = FilmOf(3, {}, 3, 0);
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, Local(10000, false, 1.0, true), t0);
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
    MemoryFilm film = FilmOf(2, {100000, 100000}, 2, 0);
    film.SetIndexProblem("line 5 is not a frame duration; the film ends there");
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, Local(30000, false, 1.0, true), t0);
    p.Advance(t0 + 150ms);
    EXPECT_EQ(p.Frame(), 1u);
    p.Advance(t0 + 250ms);
    EXPECT_TRUE(p.Finished());
    EXPECT_EQ(p.Frame(), 1u);
}

TEST(Playback, TheClockHoldsWhileStoppedAndGoesOnWhereItWas) {
    MemoryFilm film = FilmOf(100, {}, 100, 0);
    const Clock::time_point t0 = Clock::now();
    tty::Playback p(film, Local(10000, false, 1.0, false), t0);
    p.Advance(t0 + 25ms);
    p.Hold(t0 + 25ms);
    EXPECT_FALSE(p.NextDue());
    p.Resume(t0 + 60s);
    p.Advance(t0 + 60s);
    EXPECT_EQ(p.Frame(), 2u);
    EXPECT_EQ(p.ElapsedUs(), 25000u);
    p.Advance(t0 + 60s + 10ms);
    EXPECT_EQ(p.Frame(), 3u);
    // Stopped again for 10 s by a key (Ctrl-Z), and then given the time that key was read at:
    // an earlier time changes nothing, so the stopped time is not run later.
    p.Hold(t0 + 60s + 10ms);
    p.Resume(t0 + 70s + 10ms);
    p.Advance(t0 + 60s + 10ms);
    p.Advance(t0 + 70s + 12ms);
    EXPECT_EQ(p.Frame(), 3u);
    EXPECT_EQ(p.ElapsedUs(), 37000u);
}

// A server viewer's playback: its own settings of the one class.
tty::PlaybackSettings Viewer(bool loop) {
    tty::PlaybackSettings s;
    s.loop = loop;
    s.endHold = 3s;
    s.clockAtFrameStart = true;
    s.maxLateness = 1s;
    return s;
}

// The film of the viewer cases: 100, 200, 100 ms.
MemoryFilm ViewerFilm() {
    return FilmOf(3, {100000, 200000, 100000}, 3, 0);
}

// What the viewer does at a moment: a look (Advance) or a key's command.
using Act = void (*)(tty::Playback&, Clock::time_point);
const Act kLook = [](tty::Playback& p, Clock::time_point t) { p.Advance(t); };
const Act kPause = [](tty::Playback& p, Clock::time_point t) { p.TogglePause(t); };
const Act kBack = [](tty::Playback& p, Clock::time_point t) { p.StepBack(t); };
const Act kForward = [](tty::Playback& p, Clock::time_point t) { p.StepForward(t); };
const Act kFaster = [](tty::Playback& p, Clock::time_point t) { p.Faster(t); };
const Act kSlower = [](tty::Playback& p, Clock::time_point t) { p.Slower(t); };

struct Action {
    int atMs;
    Act act;
    std::uint64_t frame;  // expected after the action
    bool finished = false;
};

struct ViewerCase {
    const char* name;
    bool loop;
    std::vector<Action> actions;
};

TEST(Playback, AViewersFrameOverTime) {
    const auto look = [](int at, std::uint64_t frame, bool finished = false) {
        return Action{at, kLook, frame, finished};
    };
    const auto press = [](int at, Act act, std::uint64_t frame) { return Action{at, act, frame}; };
    const ViewerCase cases[] = {
        {"plays each frame for its duration",
         false,
         {look(0, 0), look(99, 0), look(100, 1), look(299, 1), look(300, 2), look(399, 2)}},
        {"holds the last frame 3 s, then ends", false, {look(400, 2), look(3399, 2), look(3400, 2, true)}},
        {"loops back to the first frame", true, {look(400, 0), look(500, 1), look(800, 0)}},
        {"pause keeps the frame, play resumes with what was left",
         false,
         {press(50, kPause, 0), look(5000, 0), press(5000, kPause, 0), look(5049, 0), look(5050, 1)}},
        {"right and left step and pause",
         false,
         {press(10, kForward, 1), press(20, kForward, 2), press(30, kForward, 2), look(9000, 2),
          press(9000, kBack, 1), press(9001, kBack, 0), press(9002, kBack, 0)}},
        {"double speed halves the durations",
         false,
         {press(0, kFaster, 0), look(49, 0), look(50, 1), look(149, 1), look(150, 2)}},
        {"quarter speed from half way through a frame",
         false,
         {press(50, kSlower, 0), press(50, kSlower, 0), look(149, 0), look(150, 0), look(249, 0),
          look(250, 1)}},
        {"a late look skips the frames it missed", false, {look(350, 2)}},
        {"the end hold is real time, whatever the speed",
         false,
         {press(0, kFaster, 0), look(200, 2), look(3199, 2), look(3200, 2, true)}},
        {"a stall past a second goes on from the frame due",
         false,
         {look(50, 0), look(10000, 1), look(10199, 1), look(10200, 2)}},
    };
    for (const ViewerCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFilm film = ViewerFilm();
        const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
        tty::Playback p(film, Viewer(c.loop), t0);
        for (const Action& a : c.actions) {
            const Clock::time_point at = t0 + std::chrono::milliseconds(a.atMs);
            a.act(p, at);
            EXPECT_EQ(p.Frame(), a.frame) << "at " << a.atMs << " ms";
            EXPECT_EQ(p.Finished(), a.finished) << "at " << a.atMs << " ms";
        }
    }
}

TEST(Playback, AViewersClockShowsTheFramesStartAndTheLocalOneRuns) {
    MemoryFilm film = ViewerFilm();
    const Clock::time_point t0 = Clock::now();
    tty::Playback viewer(film, Viewer(false), t0);
    tty::Playback local(film, Local(30000, false, 1.0, false), t0);
    for (tty::Playback* p : {&viewer, &local}) p->Advance(t0 + 150ms);
    EXPECT_EQ(viewer.Frame(), 1u);
    EXPECT_EQ(viewer.ElapsedUs(), 100000u);
    EXPECT_EQ(local.ElapsedUs(), 150000u);
    EXPECT_EQ(viewer.TotalUs(), 400000u);
    // The end: the local playback is finished at once, the viewer's holds the last frame.
    for (tty::Playback* p : {&viewer, &local}) p->Advance(t0 + 450ms);
    EXPECT_TRUE(local.Finished());
    EXPECT_FALSE(viewer.Finished());
    ASSERT_TRUE(viewer.NextDue());
    EXPECT_EQ(*viewer.NextDue(), t0 + 3400ms);
}

TEST(Playback, SpeedsFromAQuarterToEightTimes) {
    MemoryFilm film = ViewerFilm();
    const Clock::time_point t0{};
    tty::Playback p(film, Viewer(false), t0);
    EXPECT_EQ(tty::SpeedLabel(p.Speed()), "x1");
    for (int i = 0; i < 10; ++i) p.Faster(t0);
    EXPECT_EQ(tty::SpeedLabel(p.Speed()), "x8");
    for (int i = 0; i < 10; ++i) p.Slower(t0);
    EXPECT_EQ(tty::SpeedLabel(p.Speed()), "x1/4");
}

TEST(Playback, ZeroDurationsCannotSpin) {
    MemoryFilm film = FilmOf(3, {0, 0, 0}, 3, 0);
    const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
    tty::Playback p(film, Viewer(true), t0);
    p.Advance(t0 + 10ms);
    EXPECT_EQ(p.Frame(), 10u % 3) << "each frame lasts a millisecond";
    ASSERT_TRUE(p.NextDue());
    EXPECT_GT(*p.NextDue(), t0 + 10ms);
}

}  // namespace

namespace {

// Three frames of 100 ms; one of them long: read at once only after `slices` calls of PlayAhead
// toward it, which are counted.
class LongFrameFilm final : public CompleteFilm {
public:
    LongFrameFilm(std::uint64_t longFrame, int slices) : m_long(longFrame), m_slicesLeft(slices) {}
    film::Format GetFormat() const override { return film::Format::asciicast; }
    const std::string& Title() const override { return m_title; }
    std::uint64_t FramesKnown() const override { return 3; }
    film::Frame ReadFrame(std::uint64_t) override { return {}; }
    film::FrameTime TimeOf(std::uint64_t k) const override { return {k * 100000, 100000}; }
    bool ReadsAtOnce(std::uint64_t k) const override { return k != m_long || m_slicesLeft == 0; }
    bool PlayAhead(std::uint64_t k, std::size_t) override {
        if (ReadsAtOnce(k)) return false;
        ++slicesPlayed;
        --m_slicesLeft;
        return true;
    }
    // Reading it again needs the slices again (its reader went elsewhere).
    void Forget(int slices) { m_slicesLeft = slices; }
    int slicesPlayed = 0;

private:
    std::uint64_t m_long;
    int m_slicesLeft;
    std::string m_title;
};

// While the next frame in order (or the first) cannot be read at once, the clock holds on the
// frame shown and each Advance plays one slice toward it; it then shows from its start, however
// long the slices took. The same when the film goes round to a long first frame, and when it
// plays again from the start after the end.
TEST(Playback, TheClockHoldsWhileALongFrameIsPlayedAhead) {
    const Clock::time_point t0 = Clock::time_point{} + 1h;
    {
        SCOPED_TRACE("the next frame in order");
        LongFrameFilm film(1, 5);
        tty::Playback p(film, Local(30000, false, 1.0, false), t0);
        p.Advance(t0);
        EXPECT_FALSE(p.WaitedFrame());
        p.Advance(t0 + 100ms);  // frame 1 is due: it is waited for, its first slice played
        EXPECT_EQ(p.Frame(), 0u);
        EXPECT_EQ(p.WaitedFrame(), std::optional<std::uint64_t>(1));
        EXPECT_EQ(p.NextDue(), std::optional<Clock::time_point>(t0 + 100ms)) << "the next slice at once";
        for (int turn = 1; turn <= 3; ++turn) p.Advance(t0 + 100ms + turn * 10s);
        EXPECT_EQ(film.slicesPlayed, 4);
        EXPECT_EQ(p.Frame(), 0u);
        EXPECT_EQ(p.ElapsedUs(), 100000u) << "the clock held at the end of frame 0";
        p.Advance(t0 + 40s);  // the fifth slice: frame 1 is read at once now
        EXPECT_EQ(film.slicesPlayed, 5);
        EXPECT_EQ(p.Frame(), 1u);
        EXPECT_EQ(p.ElapsedUs(), 100000u);
        p.Advance(t0 + 40s + 99ms);
        EXPECT_EQ(p.Frame(), 1u) << "frame 1 shows its whole duration";
        p.Advance(t0 + 40s + 100ms);
        EXPECT_EQ(p.Frame(), 2u);
    }
    {
        SCOPED_TRACE("a long first frame, at the start and going round");
        LongFrameFilm film(0, 2);
        tty::Playback p(film, Local(30000, false, 1.0, true), t0);
        p.Advance(t0 + 5s);
        EXPECT_EQ(p.WaitedFrame(), std::optional<std::uint64_t>(0));
        EXPECT_EQ(p.ElapsedUs(), 0u);
        p.Advance(t0 + 10s);
        EXPECT_FALSE(p.WaitedFrame());
        p.Advance(t0 + 10s + 299ms);
        EXPECT_EQ(p.Frame(), 2u) << "played from its start once it could be read";
        film.Forget(2);
        p.Advance(t0 + 10s + 300ms);  // round to frame 0, which waits again
        EXPECT_EQ(p.Frame(), 2u);
        EXPECT_EQ(p.WaitedFrame(), std::optional<std::uint64_t>(0));
        p.Advance(t0 + 20s);
        EXPECT_EQ(p.Frame(), 0u);
        EXPECT_EQ(p.ElapsedUs(), 0u);
        EXPECT_EQ(film.slicesPlayed, 4);
    }
}

}  // namespace
