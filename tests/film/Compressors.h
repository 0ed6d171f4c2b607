// The film tests' compressors: each format made by its own library, to round-trip through the
// decompression of films.
#pragma once

#include "Decompress.h"

#include <string>
#include <string_view>

namespace filmtest {

// bytes compressed as one stream of the format (bzip2 in blocks of 100 kB, so that a cut file
// still holds whole blocks).
std::string Compress(film::Compression format, std::string_view bytes);

}  // namespace filmtest
