// SharedDrawing: the screens drawn for the viewers, one drawing for every viewer who sees the
// same frame at the same size with the same status. A viewer keeps only what its terminal shows
// and is flushed against the shared drawing, so drawing a frame costs once per frame and size,
// not once per viewer. Frames are read and made pictures once for all of them too.
//
// With viewers at different frames few drawings are shared, so a new drawing must be cheap: the
// drawings are found by a hash of a fixed-size key, kept in the order they were last used, and
// the least recently used one's grid is drawn over again rather than a new one allocated. A
// recording's viewers, seldom at the same frame, each keep a drawing of their own instead, drawn
// again only in the rows that changed (its pictures' row ids say which).
#pragma once

#include "TelnetParser.h"

#include "CellGrid.h"
#include "Film.h"
#include "View.h"

#include <array>
#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

namespace tty::server {

// A viewer's own drawing of a recording, drawn again only where its frames changed: the
// viewers of a recording are seldom at the same frame, and its pictures say which rows changed.
struct OwnDrawing {
    tty::CellGrid grid{1, 1, tty::Charset::utf8};
    tty::DrawnRows rows;
};

struct DrawnState {
    std::size_t frame = 0;
    WindowSize size;
    std::string_view speed;  // "1/4" ... "8"
    bool paused = false;
    bool loop = false;
    std::uint64_t elapsedUs = 0;           // the status clock, by the viewer's playback
    std::optional<std::uint64_t> totalUs;  // the whole film, once known
    bool help = false;
    // False while the frame cannot be read at once (a long one, played ahead in slices): the
    // status line is drawn over no frame meanwhile.
    bool frameReady = true;
    OwnDrawing* own = nullptr;  // the viewer's, where it keeps one
};

class SharedDrawing {
public:
    // Drawings kept at once; past it the least recently used go (viewers then draw them again).
    static constexpr std::size_t kMaxDrawings = 256;

    explicit SharedDrawing(film::Film& film);

    const tty::CellGrid& Drawing(const DrawnState& state);

private:
    // What a drawing depends on. The speed label is short ("1/4", "8", "1.5"); a longer one is
    // drawn without being kept.
    struct Key {
        std::size_t frame = 0;
        std::size_t known = 0;  // frames known, while the index is incomplete
        int cols = 0;
        int rows = 0;
        std::array<char, 16> speed{};
        bool paused = false;
        bool loop = false;
        bool complete = false;
        bool help = false;
        bool frameReady = true;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Slot {
        Key key;
        tty::CellGrid grid;
    };
    using Slots = std::list<Slot>;  // the most recently used first

    const film::Picture& FramePicture(std::size_t k);
    tty::StatusInfo Status(const DrawnState& state) const;
    void Draw(tty::CellGrid& grid, const DrawnState& state);
    const tty::CellGrid& DrawOwn(OwnDrawing& own, const DrawnState& state);

    film::Film& m_film;
    std::string m_title;
    tty::View m_view;
    // The last frame read, the film's own picture (Film::PictureAt): nothing else in the server
    // reads the film's pictures, so it stays valid until FramePicture reads another.
    std::size_t m_cachedFrame = static_cast<std::size_t>(-1);
    const film::Picture* m_frame = nullptr;
    Slots m_slots;
    std::unordered_map<Key, Slots::iterator, KeyHash> m_index;
    tty::CellGrid m_uncached{0, 0};  // for a state whose key cannot be kept
};

}  // namespace tty::server
