// The bytes a terminal receives while the samples are stepped frame by frame with Right, as the
// player draws them: the frame read as a picture, the view drawn with the player's status line,
// the screen flushed.
// The expectation was recorded from the renderer before it learned styles; a monochrome film
// must still produce exactly those bytes.
//
// ZENTROPE_RECORD_STEPPED=1 writes the files instead of comparing (only when the renderer's
// output is meant to change).
#include "Film.h"
#include "Playback.h"
#include "PlayerLoop.h"
#include "Screen.h"
#include "View.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

const char* const kSamples[] = {"bouncing-ball", "spinner", "walker", "wave"};

class StringSink final : public tty::ByteSink {
public:
    void Write(std::string_view bytes) override { m_bytes.append(bytes); }
    std::string m_bytes;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opens the sample, draws its first frame, then presses Right once a frame (and once more at the
// end), all at one instant so the clock plays no part.
std::string StepThrough(const std::string& path) {
    film::OpenResult opened = film::OpenFilm(path, {});
    EXPECT_TRUE(opened.film) << path << ": " << opened.error;
    if (!opened.film) return {};
    film::Film& film = *opened.film;
    while (!film.AllKnown()) film.Index(128 * 1024);
    const auto now = tty::Playback::Clock::time_point{} + std::chrono::hours(1);
    tty::Playback playback(film, tty::PlaybackSettings{}, now);  // 30 ms a frame, no loop
    tty::Screen screen(80, 24, tty::Charset::utf8);
    screen.KeepBottomRows(1);  // as the player keeps its status line
    tty::View view;
    StringSink sink;
    const std::string title = film.DisplayTitle();
    for (std::uint64_t press = 0; press <= film.FramesKnown(); ++press) {
        if (press > 0) {
            playback.StepForward(now);
            playback.Advance(now);
        }
        view.SetFrame(film.ReadPicture(playback.Frame()));
        view.Draw(screen, tty::PlaybackStatus(film, playback, title), false);
        screen.Flush(sink);
    }
    return sink.m_bytes;
}

TEST(SteppedBytes, MonochromeSamplesDrawAsRecorded) {
    const bool record = std::getenv("ZENTROPE_RECORD_STEPPED") != nullptr;
    for (const char* name : kSamples) {
        SCOPED_TRACE(name);
        const std::string bytes = StepThrough(std::string(ZENTROPE_EXAMPLES) + "/" + name + ".txt");
        const std::string expected = std::string(ZENTROPE_TEST_DATA) + "/stepped/" + name + ".local";
        if (record) {
            std::ofstream(expected, std::ios::binary) << bytes;
            continue;
        }
        const std::string want = ReadAll(expected);
        ASSERT_FALSE(want.empty()) << "no recording at " << expected;
        EXPECT_EQ(bytes.size(), want.size());
        EXPECT_TRUE(bytes == want)
            << "the first difference at byte "
            << std::distance(bytes.begin(),
                             std::mismatch(bytes.begin(), bytes.end(), want.begin(), want.end()).first);
    }
}

}  // namespace
