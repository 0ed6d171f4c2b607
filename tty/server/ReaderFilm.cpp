/*
 * Adapts a film opened by the readers to the server's Film: it indexes in fixed slices, moves
 * frame lines out of the reader, and takes times either from the reader or from one delay.
 */
#include "ReaderFilm.h"

namespace zentrope::server {

namespace {
// One slice of indexing between the loop's events: small enough never to delay a frame.
constexpr std::size_t kIndexSlice = 64 * 1024;
}  // namespace

ReaderFilm::ReaderFilm(std::unique_ptr<film::Film> reader, std::chrono::microseconds delay, bool delayGiven)
    : m_reader(std::move(reader)), m_delay(delay), m_delayGiven(delayGiven) {}

void ReaderFilm::indexSome() {
    m_reader->Index(kIndexSlice);
}

void ReaderFilm::readFrame(std::size_t k, std::vector<std::string>& lines) {
    // The lines are moved out of the frame that ReadFrame returns, not copied.
    lines = std::move(m_reader->ReadFrame(k).lines);
}

std::chrono::microseconds ReaderFilm::start(std::size_t k) {
    // Start times follow from the delay. For example, a delay of 100000 µs puts frame 3 at 300000
    // µs.
    if (!ownDurations()) return m_delay * static_cast<long long>(k);
    return std::chrono::microseconds(static_cast<long long>(m_reader->TimeOf(k).startUs));
}

std::chrono::microseconds ReaderFilm::duration(std::size_t k) {
    if (!ownDurations()) return m_delay;
    return std::chrono::microseconds(static_cast<long long>(m_reader->TimeOf(k).durationUs));
}

}  // namespace zentrope::server
