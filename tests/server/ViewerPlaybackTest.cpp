// One viewer's playback on a clock of the test's own: durations, speed, pause, steps, the end
// hold and the loop.
#include "ViewerPlayback.h"

#include <gtest/gtest.h>

namespace zentrope::server {
namespace {

using std::chrono::milliseconds;
using Clock = ViewerPlayback::Clock;

// Builds a film whose frame k holds the one line "frame k" and lasts the k-th given duration;
// {100, 200, 100} gives frames that start at 0, 100 and 300 ms.
MemoryFilm filmOf(std::initializer_list<int> durationsMs) {
    std::vector<MemoryFilm::Frame> frames;
    int n = 0;
    for (int ms : durationsMs)
        frames.push_back({{"frame " + std::to_string(n++)}, std::chrono::milliseconds(ms)});
    return MemoryFilm("t", std::move(frames));
}

// One step of a case: at atMs after t0, either just let the clock reach that time (Look) or send
// command (Press), then compare position and ended with what is given here.
struct Action {
    int atMs;
    enum { Look, Press } kind;
    ViewerPlayback::Command command;
    std::size_t position;  // expected after the action
    bool ended = false;
};

struct PlaybackCase {
    const char* name;
    bool loop;
    std::vector<Action> actions;
};

TEST(ViewerPlayback, PositionOverTime) {
    using C = ViewerPlayback::Command;
    // A Look fills command with PauseOrPlay only because the field needs a value; the loop below
    // never sends it, since a Look only calls advance.
    const auto look = [](int at, std::size_t pos, bool ended = false) {
        return Action{at, Action::Look, C::PauseOrPlay, pos, ended};
    };
    const auto press = [](int at, C c, std::size_t pos) { return Action{at, Action::Press, c, pos}; };
    // The film: 100, 200, 100 ms.
    const PlaybackCase cases[] = {
        {"plays each frame for its duration",
         false,
         {look(0, 0), look(99, 0), look(100, 1), look(299, 1), look(300, 2), look(399, 2)}},
        {"holds the last frame 3 s, then ends", false, {look(400, 2), look(3399, 2), look(3400, 2, true)}},
        {"loops back to the first frame", true, {look(400, 0), look(500, 1), look(800, 0)}},
        {"pause keeps the frame, play resumes with what was left",
         false,
         {press(50, C::PauseOrPlay, 0), look(5000, 0), press(5000, C::PauseOrPlay, 0), look(5049, 0),
          look(5050, 1)}},
        {"right and left step and pause",
         false,
         {press(10, C::Forward, 1), press(20, C::Forward, 2), press(30, C::Forward, 2), look(9000, 2),
          press(9000, C::Back, 1), press(9001, C::Back, 0), press(9002, C::Back, 0)}},
        {"double speed halves the durations",
         false,
         {press(0, C::Faster, 0), look(49, 0), look(50, 1), look(149, 1), look(150, 2)}},
        {"quarter speed from half way through a frame",
         false,
         {press(50, C::Slower, 0), press(50, C::Slower, 0), look(149, 0), look(150, 0), look(249, 0),
          look(250, 1)}},
        {"a late look skips the frames it missed", false, {look(350, 2)}},
    };
    // Each case gets a fresh film and playback from the same t0, so no pause, speed or step
    // carries over from one case to the next.
    for (const PlaybackCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFilm film = filmOf({100, 200, 100});
        const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
        ViewerPlayback playback(film, c.loop, t0);
        for (const Action& a : c.actions) {
            const Clock::time_point at = t0 + milliseconds(a.atMs);
            // Position and ended are checked after every action, presses included, so a press's
            // effect shows at the instant it is made.
            if (a.kind == Action::Press) {
                playback.command(a.command, at);
            } else {
                playback.advance(at);
            }
            EXPECT_EQ(playback.position(), a.position) << "at " << a.atMs << " ms";
            EXPECT_EQ(playback.ended(), a.ended) << "at " << a.atMs << " ms";
        }
    }
}

TEST(ViewerPlayback, SpeedsFromAQuarterToEightTimes) {
    MemoryFilm film = filmOf({100});
    ViewerPlayback playback(film, false, Clock::time_point{});
    EXPECT_EQ(playback.speedText(), "1");
    // Ten presses go past either end of the range, so the speed is shown to stop at 8 going up and
    // at 1/4 going down rather than wrap or grow.
    for (int i = 0; i < 10; ++i) playback.command(ViewerPlayback::Command::Faster, Clock::time_point{});
    EXPECT_EQ(playback.speedText(), "8");
    for (int i = 0; i < 10; ++i) playback.command(ViewerPlayback::Command::Slower, Clock::time_point{});
    EXPECT_EQ(playback.speedText(), "1/4");
}

TEST(ViewerPlayback, ZeroDurationsCannotSpin) {
    MemoryFilm film = filmOf({0, 0, 0});
    const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
    ViewerPlayback playback(film, true, t0);
    playback.advance(t0 + milliseconds(10));
    // Zero durations count as one millisecond each, so 10 ms on a looping film of three frames
    // passes ten frames: 10 % 3 = 1.
    EXPECT_EQ(playback.position(), 10u % 3) << "each frame lasts at least a millisecond";
    // The next change lies after the time just looked at, so a caller that waits for it always
    // moves forward in time.
    EXPECT_GT(playback.nextChange(), t0 + milliseconds(10));
}

}  // namespace
}  // namespace zentrope::server
