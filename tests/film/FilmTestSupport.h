// Helpers of the film tests: open a film, index it whole, and read all its frames.
#pragma once

#include "Film.h"

#include <string>
#include <vector>

namespace filmtest {

using FrameLines = std::vector<std::string>;

// Opens path (format forced when given) and indexes it to the end; fails the test if it does
// not open.
std::unique_ptr<film::Film> OpenWhole(const std::string& path, film::OpenOptions options = {});

// Every frame's lines, in order.
std::vector<FrameLines> AllFrames(film::Film& film);

}  // namespace filmtest
