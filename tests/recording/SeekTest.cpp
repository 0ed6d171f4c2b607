// The differential seek test: every frame reached by a jump or a step back equals the frame
// reached by playing from the start, cell by cell and style by style. The reference is a plain
// Emulator fed the recording's records in order; the recording uses scroll regions, the
// alternate screen, DEC line drawing, origin mode, saved cursors, resizes, wide characters and
// 256 and 24-bit colours, and keyframes are taken often so that jumps restore many of them.
#include "EmulatedFilm.h"
#include "PictureCheck.h"
#include "Playback.h"
#include "RecordingBytes.h"
#include "TempFiles.h"
#include "TtyrecReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using recordingtest::ExpectSame;
using recordingtest::Record;

// A deterministic mix of what the emulator must keep in its state.
std::vector<Record> MixedRecording(int count) {
    const char* pieces[] = {
        "\x1b[5;15r\x1b[15;1Hscrolled inside a region\r\n\x1b[r",
        "\x1b[?1049h\x1b[2J\x1b[Hon the alternate screen",
        "\x1b[?1049l",
        "\x1b(0lqqqk\r\nx   x\r\nmqqqj\x1b(B",
        "\x1b[?6h\x1b[3;20r\x1b[1;1Horigin\x1b[?6l\x1b[r",
        "\x1b"
        "7\x1b[10;10Hsaved\x1b"
        "8back",
        "\xe4\xb8\xad\xe6\x96\x87 wide \xf0\x9f\x98\x80",
        "\x1b[38;5;123m256 colours\x1b[0m",
        "\x1b[48;2;10;20;30m\x1b[38;2;200;100;50m24-bit\x1b[0m",
        "\x1b[1;4mbold and underlined\x1b[m\r\n",
        "\x1b[2;3H\x1b[K\x1b[1P\x1b[2@ins",
        "line of text scrolling the screen up\r\n",
        "\x1b#6double width\r\n",
        "\x1b[?25l",
        "\x1b[?25h",
    };
    const int kinds = static_cast<int>(std::size(pieces));
    std::vector<Record> records;
    std::uint32_t seed = 12345;
    std::uint64_t time = 0;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int kind = static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(kinds + 2));
        std::string bytes;
        if (kind == kinds) {
            bytes = (seed & 1u) ? "\x1b[8;30;100t" : "\x1b[8;24;80t";  // a resize
        } else if (kind == kinds + 1) {
            bytes = "\x1b[" + std::to_string(1 + (seed >> 8) % 24) + ";" +
                    std::to_string(1 + (seed >> 3) % 80) + "Hmoved " + std::to_string(i);
        } else {
            bytes = pieces[kind];
        }
        // Every tenth record shares its time with the one before: the two are one frame.
        if (i % 10 != 9) time += 1000 + (seed >> 20) % 5000;
        records.push_back({time, bytes});
    }
    return records;
}

// The pictures of playing from the start: a frame ends where the next record's time differs.
std::vector<film::Picture> Reference(const std::vector<Record>& records, bool showCursor) {
    film::Emulator emulator(80, 24);
    std::vector<film::Picture> pictures;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (const auto size = film::TtyrecReader::FindSizeRequest(records[i].bytes)) {
            emulator.Resize(size->first, size->second);
        }
        emulator.Write(records[i].bytes);
        if (i + 1 == records.size() || records[i + 1].timeUs != records[i].timeUs) {
            pictures.push_back(emulator.Draw(showCursor));
        }
    }
    return pictures;
}

TEST(Seek, JumpsAndStepsBackEqualPlayingFromTheStart) {
    const std::vector<Record> records = MixedRecording(1500);
    const std::vector<film::Picture> reference = Reference(records, true);
    TempDir dir;
    const std::string path = dir.Write("mixed.ttyrec", recordingtest::TtyrecBytes(records));

    std::string error;
    auto reader = film::TtyrecReader::Open(::open(path.c_str(), O_RDONLY | O_CLOEXEC), std::nullopt, error);
    ASSERT_TRUE(reader) << error;
    film::EmulatedFilm::Settings settings;
    settings.keyframeEveryBytes = 512;
    settings.keyframeMemory = 16 * 1024;  // small: most keyframes go to the temporary file
    film::EmulatedFilm f(std::move(reader), settings);
    // Frames read while the index is still being built, before any keyframe.
    f.Index(4096);
    ASSERT_GT(f.FramesKnown(), 2u);
    ExpectSame(f.ReadPicture(2), reference[2], 2, "early");
    // Frames read between the slices that build the keyframes: reading and building share one
    // emulator, each parking its state while the other has it.
    for (std::uint64_t slice = 0; f.IndexWorkLeft(); ++slice) {
        f.Index(8192);
        const std::uint64_t k = (slice * 37) % f.FramesKnown();
        ExpectSame(f.ReadPicture(k), reference[k], k, "while building");
    }
    ASSERT_EQ(f.FramesKnown(), reference.size());
    EXPECT_EQ(f.IndexProblem(), "");
    // The last frame's size, which the index knows without playing there (the recording resizes).
    const film::Picture& last = reference.back();
    EXPECT_EQ(f.EndScreenSize(), std::make_optional(std::make_pair(last.rows.empty() ? 0 : last.RowWidth(0),
                                                                   static_cast<int>(last.rows.size()))));
    ASSERT_GT(f.KeyframeCount(), 20u);
    EXPECT_GT(f.GetKeyframes().FileBytes(), 0u);

    const std::uint64_t n = f.FramesKnown();
    // Playing through, then stepping back all the way.
    for (std::uint64_t k = 0; k < n; ++k) ExpectSame(f.ReadPicture(k), reference[k], k, "forward");
    for (std::uint64_t k = n; k-- > 0;) ExpectSame(f.ReadPicture(k), reference[k], k, "back");
    // Jumps, each followed by a step back.
    std::uint32_t seed = 99;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint64_t k = (seed >> 8) % n;
        ExpectSame(f.ReadPicture(k), reference[k], k, "jump");
        if (k > 0) ExpectSame(f.ReadPicture(k - 1), reference[k - 1], k - 1, "step back");
    }
}

// A jump far past the keyframes built so far does not replay all the way at once: it waits
// while the keyframes are built in slices (the player answers keys between them), then lands on
// the right picture. A frame longer than the replay allowed still lands once the builder passes.
TEST(Seek, AJumpPastTheKeyframesBuiltWaitsForThemAndLands) {
    std::vector<Record> records = MixedRecording(1500);
    records.insert(records.begin() + 700, {records[699].timeUs + 1, std::string(20000, 'x') + "\r\n"});
    for (std::size_t i = 701; i < records.size(); ++i) records[i].timeUs += 2;
    const std::vector<film::Picture> reference = Reference(records, true);
    TempDir dir;
    const std::string path = dir.Write("mixed.ttyrec", recordingtest::TtyrecBytes(records));
    const auto indexed = [&path] {
        std::string error;
        auto reader =
            film::TtyrecReader::Open(::open(path.c_str(), O_RDONLY | O_CLOEXEC), std::nullopt, error);
        EXPECT_TRUE(reader) << error;
        film::EmulatedFilm::Settings settings;
        settings.keyframeEveryBytes = 512;
        auto film = std::make_unique<film::EmulatedFilm>(std::move(reader), settings);
        while (!film->AllKnown()) film->Index(1 << 20);
        return film;
    };
    const std::unique_ptr<film::EmulatedFilm> played = indexed();
    film::EmulatedFilm& f = *played;
    const std::uint64_t n = f.FramesKnown();
    ASSERT_EQ(n, reference.size());

    const auto t0 = tty::Playback::Clock::now();
    tty::PlaybackSettings playbackSettings;
    tty::Playback p(f, playbackSettings, t0);
    p.JumpEnd(t0);
    ASSERT_EQ(p.PendingFrame(), std::optional<std::uint64_t>(n - 1));
    EXPECT_EQ(p.Frame(), 0u);
    p.StepBack(t0);  // from the frame waited for
    ASSERT_EQ(p.PendingFrame(), std::optional<std::uint64_t>(n - 2));

    double ready = 0;
    int slices = 0;
    while (p.JumpPending()) {
        ASSERT_LT(++slices, 100000) << "the jump never landed";
        const double now = f.ReadyFraction(n - 2);
        EXPECT_GE(now, ready);
        EXPECT_LE(now, 1.0);
        ready = now;
        f.Index(1024);
        p.Advance(t0);
    }
    EXPECT_GT(slices, 10);
    ASSERT_EQ(p.Frame(), n - 2);
    ExpectSame(f.ReadPicture(n - 2), reference[n - 2], n - 2, "landed");

    // The long frame: reading it needs more replay than a jump is allowed, at any keyframe.
    std::uint64_t longFrame = 0;
    const auto holdsTheLongLine = [](const film::Picture& picture) {
        for (std::size_t r = 0; r < picture.rows.size(); ++r) {
            if (picture.RowText(r).find("xxxxxxxxxx") != std::string::npos) return true;
        }
        return false;
    };
    while (longFrame < n && !holdsTheLongLine(reference[longFrame])) ++longFrame;
    ASSERT_LT(longFrame, n);
    const std::unique_ptr<film::EmulatedFilm> fresh = indexed();
    film::EmulatedFilm& g = *fresh;
    tty::Playback q(g, playbackSettings, t0);
    q.JumpEnd(t0);
    for (std::uint64_t k = n - 1; k > longFrame; --k) q.StepBack(t0);
    ASSERT_EQ(q.PendingFrame(), std::optional<std::uint64_t>(longFrame));
    for (slices = 0; q.JumpPending(); g.Index(1024), q.Advance(t0)) ASSERT_LT(++slices, 100000);
    ASSERT_EQ(q.Frame(), longFrame);
    ExpectSame(g.ReadPicture(longFrame), reference[longFrame], longFrame, "long frame");
}

// Readers far apart in one recording (the server's viewers) each play on from a place of their
// own instead of restoring a keyframe and replaying from it at every frame; the pictures are the
// same either way.
TEST(Seek, ReadersFarApartEachPlayOnFromTheirOwnPlace) {
    const std::vector<Record> records = MixedRecording(1500);
    const std::vector<film::Picture> reference = Reference(records, true);
    TempDir dir;
    const std::string path = dir.Write("mixed.ttyrec", recordingtest::TtyrecBytes(records));
    std::uint64_t replayed[2] = {};
    for (const std::size_t places : {std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE(testing::Message() << places << " places");
        std::string error;
        auto reader =
            film::TtyrecReader::Open(::open(path.c_str(), O_RDONLY | O_CLOEXEC), std::nullopt, error);
        ASSERT_TRUE(reader) << error;
        film::EmulatedFilm::Settings settings;
        settings.keyframeEveryBytes = 4096;
        settings.places = places;
        film::EmulatedFilm f(std::move(reader), settings);
        while (f.IndexWorkLeft()) f.Index(1 << 20);
        const std::uint64_t n = f.FramesKnown();
        const std::uint64_t starts[] = {0, n / 4, n / 2, 3 * n / 4};
        for (std::uint64_t step = 0; step < 200; ++step) {
            for (const std::uint64_t start : starts) {
                const std::uint64_t k = start + step;
                ExpectSame(f.ReadPicture(k), reference[k], k, "interleaved");
            }
        }
        replayed[places == 1 ? 0 : 1] = f.ReplayedBytes();
    }
    // One place restores a keyframe and replays up to 4 KiB at every read; four play one frame.
    EXPECT_LT(replayed[1] * 10, replayed[0])
        << replayed[1] << " bytes with four places, " << replayed[0] << " with one";
}

}  // namespace
