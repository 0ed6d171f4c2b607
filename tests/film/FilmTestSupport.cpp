/*
 * Opens a film and indexes it in slices of 4096 until every frame is known, then reads all known
 * frames' lines in order.
 */
#include "FilmTestSupport.h"

#include <gtest/gtest.h>

namespace filmtest {

std::unique_ptr<film::Film> OpenWhole(const std::string& path, film::OpenOptions options) {
    film::OpenResult opened = film::OpenFilm(path, options);
    // A failed open is a non-fatal failure, and the null film is still returned, so callers must
    // assert on it.
    EXPECT_TRUE(opened.film) << path << ": " << opened.error;
    if (opened.film) {
        while (!opened.film->AllKnown()) opened.film->Index(4096);
    }
    return std::move(opened.film);
}

std::vector<FrameLines> AllFrames(film::Film& film) {
    std::vector<FrameLines> frames;
    for (std::uint64_t k = 0; k < film.FramesKnown(); ++k) {
        frames.push_back(film.ReadFrame(k).lines);
    }
    return frames;
}

}  // namespace filmtest
