// NaturalOrder: file names compared with runs of digits taken by value, so "frame2" comes
// before "frame10" and "007" equals "7"; names equal that way are then ordered byte by byte.
#pragma once

#include <string_view>

namespace film {

// True when a sorts before b.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace film
