#include "SharedDrawing.h"

#include <algorithm>
#include <utility>

namespace tty::server {

// The title and the frames come decoded from the film, in the encoding it was opened with.
SharedDrawing::SharedDrawing(film::Film& film) : m_film(film), m_title(film.DisplayTitle()) {}

const film::Picture& SharedDrawing::FramePicture(std::size_t k) {
    if (k != m_cachedFrame) {
        m_frameCache = m_film.ReadPicture(k);
        m_cachedFrame = k;
    }
    return m_frameCache;
}

const tty::CellGrid& SharedDrawing::Drawing(const DrawnState& state) {
    const std::size_t known = m_film.FramesKnown();
    const bool complete = m_film.AllKnown();
    Key key{state.frame,  state.size.columns, state.size.rows,      std::string(state.speed),
            state.paused, state.loop,         complete ? 0 : known, complete,
            state.help};
    auto it = m_drawings.find(key);
    if (it != m_drawings.end()) {
        it->second.first = ++m_uses;
        return *it->second.second;
    }
    if (m_drawings.size() >= kMaxDrawings) {
        auto oldest =
            std::min_element(m_drawings.begin(), m_drawings.end(),
                             [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
        m_drawings.erase(oldest);
    }
    auto screen = std::make_unique<tty::CellGrid>(state.size.columns, state.size.rows, tty::Charset::utf8);
    tty::StatusInfo status;
    status.title = m_title;
    status.format = std::string(film::FormatName(m_film.GetFormat()));
    status.frame = state.frame;
    status.framesKnown = known;
    status.allKnown = complete;
    if (state.frame < known) {
        status.elapsedUs = state.elapsedUs;
        m_view.SetFrame(FramePicture(state.frame));
    } else {
        m_view.SetFrame({});
    }
    status.totalUs = state.totalUs;
    // Built and moved in: GCC 12 at -O3 sees a false overlap in assigning or prefixing a literal.
    std::string speed(1, 'x');
    speed += state.speed;
    status.speed = std::move(speed);
    status.loop = state.loop;
    status.paused = state.paused;
    m_view.Draw(*screen, status, state.help);
    m_view.SetFrame({});
    const tty::CellGrid& drawn = *screen;
    m_drawings.emplace(key, std::make_pair(++m_uses, std::move(screen)));
    return drawn;
}

}  // namespace tty::server
