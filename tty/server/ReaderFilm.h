// ReaderFilm: a film opened by the terminal program's readers, behind the server's Film. The
// reader's own index is the one every viewer shares; frames without durations of their own, or
// all frames when a delay is given, last that delay.
#pragma once

#include "ServedFilm.h"

#include "Film.h"

#include <memory>

namespace zentrope::server {

class ReaderFilm final : public Film {
public:
    ReaderFilm(std::unique_ptr<film::Film> reader, std::chrono::microseconds delay, bool delayGiven);

    std::size_t knownFrames() override { return static_cast<std::size_t>(m_reader->FramesKnown()); }
    bool complete() override { return m_reader->AllKnown(); }
    void indexSome() override;
    void readFrame(std::size_t k, std::vector<std::string>& lines) override;
    std::chrono::microseconds start(std::size_t k) override;
    std::chrono::microseconds duration(std::size_t k) override;
    std::string title() override { return m_reader->Title(); }
    std::string format() override { return std::string(film::FormatName(m_reader->GetFormat())); }

private:
    bool ownDurations() const { return m_reader->HasDurations() && !m_delayGiven; }

    std::unique_ptr<film::Film> m_reader;
    std::chrono::microseconds m_delay;
    bool m_delayGiven;
};

}  // namespace zentrope::server
