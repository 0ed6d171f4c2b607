// What each key does, the same for the local player and every viewer: the keys that leave,
// Ctrl-Z, the playback's commands, and the help that any other key closes.
#include "KeyActions.h"

#include "MemoryFilm.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = tty::Playback::Clock;
using tty::KeyOutcome;

// Each frame's text is its own index, "0" to "9", and each lasts 100 ms. With exactly ten frames,
// a digit key that jumps to a tenth of the film lands on the frame of the same number, so the "7"
// row expects frame 7.
MemoryFilm TenFrames() {
    std::vector<MemoryFilm::Frame> frames;
    for (int k = 0; k < 10; ++k) frames.push_back({{std::to_string(k)}, 100ms});
    return MemoryFilm("ten", std::move(frames));
}

// Everything one run of keys can leave behind: the outcome of the key that ended the run, plus the
// playback's frame, pause, speed and loop, and whether the help is shown. The defaulted ==
// compares every field, so one EXPECT_EQ checks all of them at once.
struct State {
    KeyOutcome outcome = KeyOutcome::none;
    std::uint64_t frame = 0;
    bool paused = false;
    double speed = 1;
    bool loop = false;
    bool help = false;
    bool operator==(const State&) const = default;
};

// Lets gtest print a State when a comparison fails. The outcome is printed as its underlying
// integer.
std::ostream& operator<<(std::ostream& out, const State& s) {
    return out << "outcome " << static_cast<int>(s.outcome) << ", frame " << s.frame << ", paused "
               << s.paused << ", speed " << s.speed << ", loop " << s.loop << ", help " << s.help;
}

// Presses the keys that `bytes` decode to, from frame 4 (paused, so the clock is out of the way).
State Press(const std::string& bytes, bool helpShown = false) {
    // A fresh film, playback and decoder are built for each call, so no row sees another row's
    // frame, speed or loop.
    MemoryFilm film = TenFrames();
    const Clock::time_point t0 = Clock::now();
    tty::Playback playback(film, {}, t0);
    // Four steps from frame 0 reach frame 4. The baseline expectation has paused set, and every
    // row is measured against that frame and pause.
    for (int i = 0; i < 4; ++i) playback.StepForward(t0);
    tty::KeyDecoder decoder;
    std::vector<tty::Key> keys = decoder.Feed(bytes, t0);
    // A lone Esc stays pending inside the decoder until its timeout. Expiring one second later
    // flushes it as an escape key, which the "Esc alone leaves" rows depend on. For any other
    // input this returns nothing.
    for (const tty::Key& k : decoder.Expire(t0 + 1s)) keys.push_back(k);
    State s;
    s.help = helpShown;
    // The help flag is passed by reference, so ActOnKey can open or close the help as it goes. The
    // first key whose outcome is not none ends the run, and keys after a quit or suspend are never
    // acted on.
    for (const tty::Key& key : keys) {
        s.outcome = tty::ActOnKey(key, playback, s.help, t0);
        if (s.outcome != KeyOutcome::none) break;
    }
    // The playback's state is read after all keys are handled, so a row with several keys checks
    // their combined effect.
    s.frame = playback.Frame();
    s.paused = playback.Paused();
    s.speed = playback.Speed();
    s.loop = playback.Loop();
    return s;
}

TEST(KeyActions, EveryKeyOfThePlayer) {
    const State at4{KeyOutcome::none, 4, true, 1, false, false};
    // Copies the baseline and applies one change, so each row names only the fields its keys
    // alter.
    const auto with = [&](auto change) {
        State s = at4;
        change(s);
        return s;
    };
    struct Row {
        const char* name;
        std::string bytes;
        State expected;
    };
    // Speed rows trace as 1→2→4 for "+=" and 1→0.5→0.25 for "-_", so each key doubles or halves
    // the speed. "lLl" toggles the loop three times, off→on→off→on, and ends true. Up, Down and
    // the page keys return a scroll outcome only while paused. The last row first unpauses with
    // space, and then those keys do nothing.
    const Row rows[] = {
        {"q leaves", "q", with([](State& s) { s.outcome = KeyOutcome::quit; })},
        {"Q leaves", "Q", with([](State& s) { s.outcome = KeyOutcome::quit; })},
        {"Ctrl-C leaves", "\x03", with([](State& s) { s.outcome = KeyOutcome::quit; })},
        {"Esc alone leaves", "\x1b", with([](State& s) { s.outcome = KeyOutcome::quit; })},
        {"Ctrl-Z stops", "\x1a", with([](State& s) { s.outcome = KeyOutcome::suspend; })},
        {"space plays", " ", with([](State& s) { s.paused = false; })},
        {"Right steps on", "\x1b[C", with([](State& s) { s.frame = 5; })},
        {"Left steps back", "\x1bOD", with([](State& s) { s.frame = 3; })},
        {"Home", "\x1b[H", with([](State& s) { s.frame = 0; })},
        {"End", "\x1b[4~", with([](State& s) { s.frame = 9; })},
        {"7 jumps to the seventh tenth", "7", with([](State& s) { s.frame = 7; })},
        {"+ and = are faster", "+=", with([](State& s) { s.speed = 4; })},
        {"- and _ are slower", "-_", with([](State& s) { s.speed = 0.25; })},
        {"l and L toggle the loop", "lLl", with([](State& s) { s.loop = true; })},
        {"? shows the help", "?", with([](State& s) { s.help = true; })},
        {"h shows the help", "h", with([](State& s) { s.help = true; })},
        {"s hides or shows the status line", "s",
         with([](State& s) { s.outcome = KeyOutcome::toggleStatus; })},
        {"[ and ] do nothing in a film without chapters", "[]][", at4},
        {"Alt-q, a modified arrow, F1 and other letters do nothing", "\x1bq\x1b[1;5C\x1b[1;2D\x1bOPxyz\r\x04",
         at4},
        {"Up scrolls while paused", "\x1b[A", with([](State& s) { s.outcome = KeyOutcome::scrollUp; })},
        {"Down scrolls while paused", "\x1bOB", with([](State& s) { s.outcome = KeyOutcome::scrollDown; })},
        {"Page Up scrolls a page", "\x1b[5~", with([](State& s) { s.outcome = KeyOutcome::pageUp; })},
        {"Page Down scrolls a page", "\x1b[6~", with([](State& s) { s.outcome = KeyOutcome::pageDown; })},
        {"playing, Up, Down and the pages do nothing", " \x1b[A\x1b[B\x1b[5~\x1b[6~",
         with([](State& s) { s.paused = false; })},
    };
    // Every row starts from the same frame-4 paused state, and its name is printed on failure.
    for (const Row& r : rows) EXPECT_EQ(Press(r.bytes), r.expected) << r.name;
}

// With the help shown, a key that does not leave only closes the help. Frame, pause and speed stay
// at the baseline: the arrow does not step and the plus does not speed up.
TEST(KeyActions, AnyKeyButThoseThatLeaveClosesTheHelpAndDoesNothingElse) {
    const State closed{KeyOutcome::none, 4, true, 1, false, false};
    EXPECT_EQ(Press("\x1b[C", true), closed);
    EXPECT_EQ(Press("x", true), closed);
    EXPECT_EQ(Press("+", true), closed);
    State quit = closed;
    quit.outcome = KeyOutcome::quit;
    // A leaving key returns its outcome before the help is closed, so help is still true in the
    // expected state.
    quit.help = true;
    EXPECT_EQ(Press("q", true), quit);
    EXPECT_EQ(Press("\x1b", true), quit);
    State suspend = quit;
    suspend.outcome = KeyOutcome::suspend;
    EXPECT_EQ(Press("\x1a", true), suspend);
}

// The ten frames, with chapters at frames 2 and 6.
class ChapteredFilm : public film::Film {
public:
    // Every call is forwarded to an inner ten-frame film, except Chapters, which returns this
    // class's own list.
    film::Format GetFormat() const override { return m_film.GetFormat(); }
    const std::string& Title() const override { return m_film.Title(); }
    bool HasDurations() const override { return m_film.HasDurations(); }
    std::uint64_t FramesKnown() const override { return m_film.FramesKnown(); }
    bool AllKnown() const override { return m_film.AllKnown(); }
    void Index(std::size_t budgetBytes) override { m_film.Index(budgetBytes); }
    const std::string& IndexProblem() const override { return m_film.IndexProblem(); }
    double IndexedFraction() const override { return m_film.IndexedFraction(); }
    film::Frame ReadFrame(std::uint64_t k) override { return m_film.ReadFrame(k); }
    film::FrameTime TimeOf(std::uint64_t k) const override { return m_film.TimeOf(k); }
    const std::vector<film::Chapter>& Chapters() const override { return m_chapters; }

private:
    MemoryFilm m_film = TenFrames();
    // Each chapter is a starting frame and a name. From frame 4, one chapter lies before and one
    // after.
    std::vector<film::Chapter> m_chapters = {{2, "two"}, {6, "six"}};
};

TEST(KeyActions, BracketsGoToThePreviousAndNextChapter) {
    struct Row {
        std::string bytes;
        std::uint64_t frame;  // from frame 4
    };
    // From frame 4, "]" goes to 6 and "[" goes to 2. "]]" stays at 6 because no chapter follows 6,
    // and "[[" stays at 2. "][" goes to 6 and then back to 2, since the previous chapter from 6 is
    // 2 rather than 6 itself. "[]" goes to 2 and then on to 6.
    const Row rows[] = {{"]", 6}, {"[", 2}, {"]]", 6}, {"[[", 2}, {"][", 2}, {"[]", 6}};
    for (const Row& r : rows) {
        ChapteredFilm film;
        const Clock::time_point t0 = Clock::now();
        tty::Playback playback(film, {}, t0);
        for (int i = 0; i < 4; ++i) playback.StepForward(t0);
        tty::KeyDecoder decoder;
        bool help = false;
        // No Expire is called because none of these inputs holds a lone Esc. The outcomes are
        // ignored; only the frame is checked.
        for (const tty::Key& key : decoder.Feed(r.bytes, t0)) tty::ActOnKey(key, playback, help, t0);
        EXPECT_EQ(playback.Frame(), r.frame) << r.bytes;
    }
}

}  // namespace
