// The frame index: its blocks, start times, and frames reached by a jump equal to the same
// frames reached by reading on, also across block edges and when stepping back.
#include "FilmTestSupport.h"
#include "FrameIndex.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

namespace {

// Appends more than two blocks of entries, then one entry beyond both limits, and checks that each
// entry reads back with StartTicks as the running sum of Ticks.
TEST(Index, EntriesStartTimesAndClampsAcrossBlocks) {
    film::FrameIndex index;
    const std::uint64_t n = film::FrameIndex::kBlockFrames * 2 + 5;
    for (std::uint64_t k = 0; k < n; ++k) {
        // Offsets step by 1000003 and ticks cycle from 0 to 6, zero included, so a start time that
        // stops summing at a block edge would show.
        index.Append(k * 1000003, static_cast<std::uint32_t>(k % 7));
    }
    // This entry is past kMaxOffset and kMaxTicks; the last checks expect both values clamped to
    // those bounds, and TotalTicks to add the clamped ticks.
    index.Append(film::FrameIndex::kMaxOffset + 5, 1'000'000);
    ASSERT_EQ(index.Size(), n + 1);
    std::uint64_t start = 0;
    for (std::uint64_t k = 0; k < n; ++k) {
        ASSERT_EQ(index.Offset(k), k * 1000003);
        ASSERT_EQ(index.Ticks(k), k % 7);
        ASSERT_EQ(index.StartTicks(k), start) << k;
        start += k % 7;
    }
    EXPECT_EQ(index.Offset(n), film::FrameIndex::kMaxOffset);
    EXPECT_EQ(index.Ticks(n), film::FrameIndex::kMaxTicks);
    EXPECT_EQ(index.TotalTicks(), start + film::FrameIndex::kMaxTicks);
}

// A film of many frames, each naming itself, in each line-based format.
std::string NumberedFilm(film::Format format, int frames) {
    std::string s;
    for (int k = 0; k < frames; ++k) {
        const std::string name = "frame " + std::to_string(k);
        switch (format) {
            case film::Format::zentrope:
                // Ours: a separator, the name, then either an x line or, for every frame number
                // not a multiple of 3, an empty line ending in CR LF.
                s += "--------\n" + name + "\n" + (k % 3 ? "\r\n" : "x\n");
                break;
            case film::Format::count:
                // Count: a duration of k % 5, zero included, before the two art lines.
                s += std::to_string(k % 5) + "\n" + name + "\n.\n";
                break;
            default:
                // Fixed and the rest: two lines a frame, matching the height 2 the test opens
                // with.
                s += name + "\n.\n";
                break;
        }
    }
    return s;
}

TEST(Index, AJumpReadsTheSameFrameAsReadingOnAndStepsBack) {
    // One block and 300 frames more, so the film spans a block edge.
    const int frames = static_cast<int>(film::FrameIndex::kBlockFrames) + 300;
    TempDir dir;
    for (const film::Format format : {film::Format::zentrope, film::Format::count, film::Format::fixed}) {
        SCOPED_TRACE(std::string(film::FormatName(format)));
        const std::string path = dir.Write("film.txt", NumberedFilm(format, frames));
        auto whole = filmtest::OpenWhole(path, {format, 2});
        ASSERT_TRUE(whole);
        ASSERT_EQ(whole->FramesKnown(), static_cast<std::uint64_t>(frames));
        const std::vector<filmtest::FrameLines> inOrder = filmtest::AllFrames(*whole);
        for (int k = 0; k < frames; ++k) {
            ASSERT_EQ(inOrder[static_cast<std::size_t>(k)].at(0), "frame " + std::to_string(k));
        }
        // A second film, indexed in small slices as the player does, read by jumps.
        film::OpenResult sliced = film::OpenFilm(path, {format, 2});
        ASSERT_TRUE(sliced.film);
        film::Film& f = *sliced.film;
        while (!f.AllKnown()) f.Index(100);
        // The jumps come out of order: the last frame, the first, each side of the first block
        // edge, and one in the middle. Stepping back from kBlockFrames crosses that edge.
        const std::uint64_t jumps[] = {static_cast<std::uint64_t>(frames) - 1, 0,
                                       film::FrameIndex::kBlockFrames, film::FrameIndex::kBlockFrames - 1,
                                       1234};
        for (const std::uint64_t k : jumps) {
            EXPECT_EQ(f.ReadFrame(k).lines, inOrder[k]) << "jump to " << k;
            if (k > 0) {
                EXPECT_EQ(f.ReadFrame(k - 1).lines, inOrder[k - 1]) << "back from " << k;
            }
            // Start times found through the sliced index must match those of the film indexed
            // whole.
            EXPECT_EQ(f.TimeOf(k).startUs, whole->TimeOf(k).startUs);
        }
    }
}

TEST(Index, FramesAreReadableWhileTheIndexIsStillGrowing) {
    TempDir dir;
    const std::string path = dir.Write("film.txt", NumberedFilm(film::Format::zentrope, 2000));
    film::OpenResult r = film::OpenFilm(path, {});
    ASSERT_TRUE(r.film);
    // A slice of 1 leaves the 2000-frame film unfinished.
    r.film->Index(1);
    ASSERT_FALSE(r.film->AllKnown());
    ASSERT_GE(r.film->FramesKnown(), 0u);
    std::uint64_t lastKnown = 0;
    while (!r.film->AllKnown()) {
        r.film->Index(500);
        // The known count never drops between slices, and the newest known frame already reads
        // with its own name.
        ASSERT_GE(r.film->FramesKnown(), lastKnown);
        lastKnown = r.film->FramesKnown();
        if (lastKnown > 0) {
            ASSERT_EQ(r.film->ReadFrame(lastKnown - 1).lines.at(0), "frame " + std::to_string(lastKnown - 1));
        }
    }
    EXPECT_EQ(lastKnown, 2000u);
}

}  // namespace
