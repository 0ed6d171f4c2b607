// A long frame of a recording (one event of megabytes, or thousands of events at one time) is
// played in slices: no turn of a player's loop gives the emulator more than a bounded amount of
// output, the clock holds on the frame shown meanwhile, other readers (the server's viewers)
// move on between the slices, and every picture is the one playing the recording whole gives.
// A turn is what the player's loop does between two waits: an index slice, an Advance, and
// reading the frame to show when the film reads it at once.
#include "EmulatedFilm.h"
#include "Emulator.h"
#include "PictureCheck.h"
#include "Playback.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = tty::Playback::Clock;
using recordingtest::ExpectSame;

struct Event {
    double seconds;
    std::string data;
};

constexpr std::size_t kIndexSlice = 128 * 1024;
constexpr std::size_t kLongBytes = 8u << 20;
// The most a turn may give the emulator: an index slice, a slice played ahead, and the replay a
// frame read at once is allowed (two keyframe spans).
constexpr std::size_t kTurnBound = kIndexSlice + tty::PlaybackSettings{}.playAheadBytes + 2 * 256 * 1024;

// Lines of text in changing colours, scrolling the screen, about bytes long in all.
std::string LongOutput(std::size_t bytes) {
    std::string out;
    out.reserve(bytes + 100);
    for (int n = 0; out.size() < bytes; ++n) {
        const auto letter = static_cast<char>('a' + n % 26);
        out += "\x1b[3" + std::to_string(n % 8) + "mrow " + std::to_string(n) + " " + std::string(60, letter) +
               "\x1b[m\r\n";
    }
    return out;
}

std::string CastBytes(const std::vector<Event>& events) {
    std::string out = "{\"version\": 2, \"width\": 80, \"height\": 24}\n";
    for (const Event& e : events) {
        char time[32];
        std::snprintf(time, sizeof time, "%.6f", e.seconds);
        out += '[';
        out += time;
        out += ", \"o\", \"";
        for (const char c : e.data) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
        out += "\"]\n";
    }
    return out;
}

// The pictures of playing the events whole, up to the first frames: a frame ends where the
// next event's time differs.
std::vector<film::Picture> Reference(const std::vector<Event>& events, std::size_t frames = 1000) {
    film::Emulator emulator(80, 24);
    std::vector<film::Picture> pictures;
    for (std::size_t i = 0; i < events.size() && pictures.size() < frames; ++i) {
        emulator.Write(events[i].data);
        if (i + 1 == events.size() || events[i + 1].seconds != events[i].seconds)
            pictures.push_back(emulator.Draw(true));
    }
    return pictures;
}

struct Opened {
    std::unique_ptr<film::Film> film;
    film::EmulatedFilm* emulated = nullptr;
};

Opened Open(const std::string& path, std::size_t places = 1) {
    film::OpenOptions options;
    options.recordingPlaces = places;
    film::OpenResult opened = film::OpenFilm(path, options);
    EXPECT_TRUE(opened.film) << opened.error;
    Opened out;
    out.emulated = dynamic_cast<film::EmulatedFilm*>(opened.film.get());
    EXPECT_TRUE(out.emulated);
    out.film = std::move(opened.film);
    return out;
}

// One reader of the film as a player's loop has it: its playback, and the frames it showed.
struct Reader {
    tty::Playback playback;
    std::vector<std::uint64_t> shown;

    // Shows the playback's frame when the film reads it at once (the player's rule).
    void Show(film::Film& film, const std::vector<film::Picture>& reference) {
        const std::uint64_t k = playback.Frame();
        if (k >= film.FramesKnown() || !film.ReadsAtOnce(k) || (!shown.empty() && shown.back() == k)) return;
        ExpectSame(film.PictureAt(k), reference[k], k, "shown");
        shown.push_back(k);
    }
};

struct Shape {
    const char* name;
    std::vector<Event> events;
};

std::vector<Shape> Shapes() {
    std::vector<Event> scattered = {{0.0, "start\r\n"}};
    const std::string piece = LongOutput(kLongBytes).substr(0, 1000);
    for (std::size_t n = 0; n < kLongBytes / piece.size(); ++n) scattered.push_back({0.1, piece});
    scattered.push_back({0.2, "after\r\n"});
    // Played while the index still reads the small frames after it, between the slices.
    std::vector<Event> indexing = {{0.0, "start\r\n"}, {0.1, LongOutput(kLongBytes)}};
    for (int n = 0; n < 600000; ++n) indexing.push_back({0.2 + n * 0.01, "small " + std::to_string(n) + "\r\n"});
    return {
        {"one long event", {{0.0, "start\r\n"}, {0.1, LongOutput(kLongBytes)}, {0.2, "after\r\n"}}},
        {"events all at one time", scattered},
        {"a long last frame", {{0.0, "start\r\n"}, {0.1, LongOutput(kLongBytes)}}},
        {"a long first frame", {{0.0, LongOutput(kLongBytes)}, {0.1, "after\r\n"}}},
        {"a long event while the index goes on", indexing},
    };
}

TEST(LongFrame, PlayingInOrderFeedsABoundedSliceATurnAndShowsEveryFrame) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        const std::vector<film::Picture> reference = Reference(shape.events);
        TempDir dir;
        Opened f = Open(dir.Write("long.cast", CastBytes(shape.events)));
        ASSERT_TRUE(f.emulated);
        const Clock::time_point t0 = Clock::time_point{} + 1h;
        Reader reader{tty::Playback(*f.film, {}, t0), {}};
        std::uint64_t most = 0;
        int turns = 0;
        const char* longShown = nullptr;  // whether the index was complete when the long frame showed
        // To the end, or to the second frame after the long one.
        const std::size_t frames = std::min<std::size_t>(reference.size(), 4);
        for (Clock::time_point t = t0; !reader.playback.Finished() && reader.shown.size() < frames; t += 10ms) {
            ASSERT_LT(++turns, 100000) << "the film never ended";
            const std::uint64_t before = f.emulated->FedBytes();
            if (f.film->IndexWorkLeft()) f.film->Index(kIndexSlice);
            reader.playback.Advance(t);
            reader.Show(*f.film, reference);
            most = std::max(most, f.emulated->FedBytes() - before);
            if (reader.shown.size() == 2 && !longShown) longShown = f.film->AllKnown() ? "indexed" : "indexing";
        }
        EXPECT_LE(most, kTurnBound);
        EXPECT_GT(turns, static_cast<int>(kLongBytes / kTurnBound));
        // The clock held while the long frame was played ahead: no frame was skipped.
        std::vector<std::uint64_t> all(frames);
        for (std::uint64_t k = 0; k < all.size(); ++k) all[k] = k;
        EXPECT_EQ(reader.shown, all);
        if (std::string_view(shape.name) == "a long event while the index goes on") {
            EXPECT_STREQ(longShown, "indexing") << "the index ended before the long frame";
        }
    }
}

// Jumps to and past a long frame land once the film reads the frame at once, and no turn
// replays the long frame whole on the way: End on a long last frame (whose end is where the
// index ended), End past a long frame in the middle, then a step back onto it.
TEST(LongFrame, JumpsToALongFrameLandInBoundedSlices) {
    const std::vector<Shape> shapes = Shapes();
    struct Case {
        const Shape& shape;
        std::vector<std::uint64_t> landings;  // End, then steps back
    };
    for (const Case& c : {Case{shapes[2], {1}}, Case{shapes[0], {2, 1}}}) {
        SCOPED_TRACE(c.shape.name);
        const std::vector<film::Picture> reference = Reference(c.shape.events);
        TempDir dir;
        Opened f = Open(dir.Write("long.cast", CastBytes(c.shape.events)));
        ASSERT_TRUE(f.emulated);
        while (!f.film->AllKnown()) f.film->Index(kIndexSlice);
        const Clock::time_point t = Clock::time_point{} + 1h;
        tty::Playback playback(*f.film, {}, t);
        playback.TogglePause(t);
        for (std::size_t i = 0; i < c.landings.size(); ++i) {
            i == 0 ? playback.JumpEnd(t) : playback.StepBack(t);
            std::uint64_t most = 0;
            for (int turns = 0; playback.JumpPending() || playback.WaitedFrame(); ++turns) {
                ASSERT_LT(turns, 100000) << "the jump never landed";
                const std::uint64_t before = f.emulated->FedBytes();
                if (f.film->IndexWorkLeft()) f.film->Index(kIndexSlice);
                playback.Advance(t);
                most = std::max(most, f.emulated->FedBytes() - before);
            }
            const std::uint64_t k = c.landings[i];
            ASSERT_EQ(playback.Frame(), k);
            const std::uint64_t before = f.emulated->FedBytes();
            ExpectSame(f.film->PictureAt(k), reference[k], k, "landed");
            most = std::max(most, f.emulated->FedBytes() - before);
            EXPECT_LE(most, kTurnBound) << "landing " << i;
        }
    }
}

// Two viewers of one film, each with a place of its own: while one waits for a long frame,
// played ahead a slice a turn, the other goes on through the small frames elsewhere.
TEST(LongFrame, AnotherViewerMovesOnWhileOneWaitsForALongFrame) {
    std::vector<Event> events;
    for (int n = 0; n < 400; ++n) events.push_back({n * 0.01, "small " + std::to_string(n) + "\r\n"});
    events.push_back({4.0, LongOutput(kLongBytes)});
    events.push_back({4.1, "after\r\n"});
    const std::vector<film::Picture> reference = Reference(events);
    const std::uint64_t longFrame = 400;
    TempDir dir;
    Opened f = Open(dir.Write("long.cast", CastBytes(events)), 2);
    ASSERT_TRUE(f.emulated);
    while (!f.film->AllKnown()) f.film->Index(kIndexSlice);
    const Clock::time_point t0 = Clock::time_point{} + 1h;
    Reader waiting{tty::Playback(*f.film, {}, t0), {}};
    Reader moving{tty::Playback(*f.film, {}, t0), {}};
    waiting.playback.JumpTo(longFrame - 1, t0);
    std::uint64_t most = 0;
    std::size_t movedWhileWaiting = 0;
    for (Clock::time_point t = t0; waiting.shown.empty() || waiting.shown.back() < longFrame; t += 10ms) {
        ASSERT_LT(t - t0, 1000s) << "the long frame never showed";
        const std::uint64_t before = f.emulated->FedBytes();
        if (f.film->IndexWorkLeft()) f.film->Index(kIndexSlice);
        const std::size_t had = moving.shown.size();
        for (Reader* r : {&waiting, &moving}) {
            r->playback.Advance(t);
            r->Show(*f.film, reference);
        }
        most = std::max(most, f.emulated->FedBytes() - before);
        if (waiting.playback.WaitedFrame() == longFrame && moving.shown.size() > had) ++movedWhileWaiting;
    }
    EXPECT_LE(most, kTurnBound);
    // The long frame takes at least kLongBytes / kTurnBound turns; the other viewer showed a
    // new frame in most of them.
    EXPECT_GT(movedWhileWaiting, kLongBytes / kTurnBound / 2);
}

}  // namespace
