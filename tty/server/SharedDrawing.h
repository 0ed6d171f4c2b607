// SharedDrawing: the screens drawn for the viewers, one drawing for every viewer who sees the
// same frame at the same size with the same status. A viewer keeps only what its terminal shows
// and is flushed against the shared drawing, so drawing a frame costs once per frame and size,
// not once per viewer. Frames are read and made pictures once for all of them too.
#pragma once

#include "TelnetParser.h"

#include "CellGrid.h"
#include "Film.h"
#include "View.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tty::server {

struct DrawnState {
    std::size_t frame = 0;
    WindowSize size;
    std::string_view speed;  // "1/4" ... "8"
    bool paused = false;
    bool loop = false;
    std::uint64_t elapsedUs = 0;           // the status clock, by the viewer's playback
    std::optional<std::uint64_t> totalUs;  // the whole film, once known
    bool help = false;
};

class SharedDrawing {
public:
    // Drawings kept at once; past it the oldest go (viewers then draw them again).
    static constexpr std::size_t kMaxDrawings = 256;

    explicit SharedDrawing(film::Film& film);

    const tty::CellGrid& Drawing(const DrawnState& state);

private:
    using Key = std::tuple<std::size_t, int, int, std::string, bool, bool, std::size_t, bool, bool>;
    const film::Picture& FramePicture(std::size_t k);

    film::Film& m_film;
    std::string m_title;
    tty::View m_view;
    std::size_t m_cachedFrame = static_cast<std::size_t>(-1);
    film::Picture m_frameCache;
    std::map<Key, std::pair<std::uint64_t, std::unique_ptr<tty::CellGrid>>> m_drawings;
    std::uint64_t m_uses = 0;
};

}  // namespace tty::server
