/*
 * Builds the screen grids that viewers send. Most states go through an LRU cache keyed by every
 * input that shapes a drawing (frame, known count, size, speed text, flags), so viewers in the
 * same state share one grid. A terminal recording's frame, for a viewer with its own drawing, is
 * drawn into that viewer's grid with DrawAgain instead. A speed text too long for the key is drawn
 * into the single uncached grid. The last frame's picture is kept, so drawing several states of
 * one frame fetches it once.
 */
#include "SharedDrawing.h"

#include <cstring>
#include <utility>

namespace tty::server {

// Packs columns into the high 32 bits and rows into the low 32, reads key.speed as two 64-bit
// words, and folds the five flags into one word as bits 0 to 4.
std::size_t SharedDrawing::KeyHash::operator()(const Key& key) const {
    // Mixes each field into a 64-bit value (a multiply and a shift a field).
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    const auto mix = [&h](std::uint64_t v) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    mix(key.frame);
    mix(key.known);
    mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.cols)) << 32 |
        static_cast<std::uint32_t>(key.rows));
    std::uint64_t speed[2];
    std::memcpy(speed, key.speed.data(), sizeof speed);
    mix(speed[0]);
    mix(speed[1]);
    mix(static_cast<std::uint64_t>(key.paused) | static_cast<std::uint64_t>(key.loop) << 1 |
        static_cast<std::uint64_t>(key.complete) << 2 | static_cast<std::uint64_t>(key.help) << 3 |
        static_cast<std::uint64_t>(key.frameReady) << 4);
    return static_cast<std::size_t>(h);
}

// The title and the frames come decoded from the film, in the encoding it was opened with.
SharedDrawing::SharedDrawing(film::Film& film) : m_film(film), m_title(film.DisplayTitle()) {
    // Sized for kMaxDrawings entries, the most the cache ever holds.
    m_index.reserve(kMaxDrawings);
}

const film::Picture& SharedDrawing::FramePicture(std::size_t k) {
    // Repeated calls for the same frame call PictureAt only once.
    if (k != m_cachedFrame || !m_frame) {
        m_frame = &m_film.PictureAt(k);
        m_cachedFrame = k;
    }
    return *m_frame;
}

const tty::CellGrid& SharedDrawing::Drawing(const DrawnState& state) {
    // The own path needs a known, ready frame of a terminal recording with help hidden; every
    // other state takes the shared cache.
    if (state.own && !state.help && state.frameReady && m_film.IsTerminalRecording() &&
        state.frame < m_film.FramesKnown())
        return DrawOwn(*state.own, state);
    if (state.own) state.own->rows = {};  // drawn shared meanwhile: the next own drawing is whole
    const bool complete = m_film.AllKnown();
    Key key;
    key.frame = state.frame;
    // Zero once the film is complete, so the drawings stop depending on the count. While indexing,
    // each new frame known changes the key.
    key.known = complete ? 0 : m_film.FramesKnown();
    key.cols = state.size.columns;
    key.rows = state.size.rows;
    key.paused = state.paused;
    key.loop = state.loop;
    key.complete = complete;
    key.help = state.help;
    key.frameReady = state.frameReady;
    // Only a speed text shorter than the key's buffer goes into the key. A longer one is drawn
    // into m_uncached, which the next such call overwrites.
    if (state.speed.size() >= key.speed.size()) {
        Draw(m_uncached, state);
        return m_uncached;
    }
    std::memcpy(key.speed.data(), state.speed.data(), state.speed.size());

    if (const auto found = m_index.find(key); found != m_index.end()) {
        // splice moves the slot to the front (most recent) without moving it in memory, so the
        // index's iterators stay valid.
        m_slots.splice(m_slots.begin(), m_slots, found->second);
        return found->second->grid;
    }
    if (m_slots.size() < kMaxDrawings) {
        m_slots.push_front(Slot{key, tty::CellGrid(state.size.columns, state.size.rows, tty::Charset::utf8)});
        m_index.emplace(key, m_slots.begin());
    } else {
        // The least recently used drawing's grid and index entry take the new key.
        m_slots.splice(m_slots.begin(), m_slots, std::prev(m_slots.end()));
        Slot& slot = m_slots.front();
        // Extracting and reinserting the node re-files the entry under the new key without
        // allocating.
        auto node = m_index.extract(slot.key);
        node.key() = key;
        m_index.insert(std::move(node));
        slot.key = key;  // Draw gives its grid the key's size
    }
    Draw(m_slots.front().grid, state);
    return m_slots.front().grid;
}

tty::StatusInfo SharedDrawing::Status(const DrawnState& state) const {
    const std::size_t known = m_film.FramesKnown();
    tty::StatusInfo status;
    status.title = m_title;
    status.format = std::string(film::FormatName(m_film.GetFormat()));
    status.frame = state.frame;
    status.framesKnown = known;
    status.allKnown = m_film.AllKnown();
    // The elapsed time is filled in only for a frame that is already known.
    if (state.frame < known) status.elapsedUs = state.elapsedUs;
    status.totalUs = state.totalUs;
    // Built and moved in: GCC 12 at -O3 sees a false overlap in assigning or prefixing a literal.
    std::string speed(1, 'x');
    speed += state.speed;
    status.speed = std::move(speed);
    status.loop = state.loop;
    status.paused = state.paused;
    return status;
}

void SharedDrawing::Draw(tty::CellGrid& grid, const DrawnState& state) {
    if (grid.Cols() != state.size.columns || grid.Rows() != state.size.rows)
        grid.Resize(state.size.columns, state.size.rows);
    const tty::StatusInfo status = Status(state);
    if (state.frame < status.framesKnown && state.frameReady) {
        m_view.LendFrame(FramePicture(state.frame));  // not copied
    } else {
        m_view.SetFrame({});
    }
    m_view.Draw(grid, status, state.help);
    // Clears the lent picture, so m_view holds no borrowed frame between calls.
    m_view.SetFrame({});
}

const tty::CellGrid& SharedDrawing::DrawOwn(OwnDrawing& own, const DrawnState& state) {
    // A new size also clears own.rows, so DrawAgain draws the whole grid.
    if (own.grid.Cols() != state.size.columns || own.grid.Rows() != state.size.rows) {
        own.grid.Resize(state.size.columns, state.size.rows);
        own.rows = {};
    }
    m_view.LendFrame(FramePicture(state.frame), own.rows.ids);
    m_view.DrawAgain(own.grid, own.rows, Status(state));
    m_view.SetFrame({});
    return own.grid;
}

}  // namespace tty::server
