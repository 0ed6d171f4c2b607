// A helper of the recording tests: a film opened and indexed whole (its keyframes too), or a
// test failure that says why it did not open.
#pragma once

#include "Film.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace recordingtest {

inline std::unique_ptr<film::Film> OpenWhole(const std::string& path, const film::OpenOptions& options = {}) {
    film::OpenResult opened = film::OpenFilm(path, options);
    EXPECT_TRUE(opened.film) << opened.error;
    if (!opened.film) return nullptr;
    while (opened.film->IndexWorkLeft()) opened.film->Index(1 << 20);
    return std::move(opened.film);
}

}  // namespace recordingtest
