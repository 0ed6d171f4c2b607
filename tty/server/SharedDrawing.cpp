#include "SharedDrawing.h"

#include <algorithm>
#include <utility>

namespace zentrope::server {

SharedDrawing::SharedDrawing(Film& film, film::Encoding encoding)
    : m_film(film), m_encoding(encoding), m_title(film::DecodeTitle(film.title(), encoding)) {}

const film::Picture& SharedDrawing::FramePicture(std::size_t k) {
    if (k != m_cachedFrame) {
        m_film.readFrame(k, m_rawFrame);
        m_frameCache = film::PictureOfLines(m_rawFrame, m_encoding);
        m_cachedFrame = k;
    }
    return m_frameCache;
}

const tty::CellGrid& SharedDrawing::Drawing(const DrawnState& state) {
    const std::size_t known = m_film.knownFrames();
    const bool complete = m_film.complete();
    Key key{state.frame,  state.size.columns, state.size.rows,      std::string(state.speed),
            state.paused, state.loop,         complete ? 0 : known, complete};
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
    status.format = m_film.format();
    status.frame = state.frame;
    status.framesKnown = known;
    status.allKnown = complete;
    if (state.frame < known) {
        status.elapsedUs = static_cast<std::uint64_t>(m_film.start(state.frame).count());
        m_view.SetFrame(FramePicture(state.frame));
    } else {
        m_view.SetFrame({});
    }
    if (complete && known > 0) {
        status.totalUs =
            static_cast<std::uint64_t>((m_film.start(known - 1) + m_film.duration(known - 1)).count());
    }
    // Built and moved in: GCC 12 at -O3 sees a false overlap in assigning or prefixing a literal.
    std::string speed(1, 'x');
    speed += state.speed;
    status.speed = std::move(speed);
    status.loop = state.loop;
    status.paused = state.paused;
    m_view.Draw(*screen, status, false);
    m_view.SetFrame({});
    const tty::CellGrid& drawn = *screen;
    m_drawings.emplace(key, std::make_pair(++m_uses, std::move(screen)));
    return drawn;
}

}  // namespace zentrope::server
