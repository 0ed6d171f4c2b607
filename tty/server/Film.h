// Film: what the server needs of a film, shared by every viewer: how many frames are known,
// a frame's lines and its duration. The index behind it is built once; a viewer holds only its
// position.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace zentrope::server {

class Film {
public:
    virtual ~Film() = default;
    virtual std::size_t knownFrames() = 0;
    // true once knownFrames() is the whole film.
    virtual bool complete() = 0;
    // Indexes a little more of the film; the loop calls it between events until complete().
    virtual void indexSome() {}
    // The raw lines of frame k (k < knownFrames()), as the file holds them.
    virtual void readFrame(std::size_t k, std::vector<std::string>& lines) = 0;
    virtual std::chrono::microseconds duration(std::size_t k) = 0;
    virtual std::string title() = 0;
};

// A film held in memory: for tests, the benchmark, and films built by the program itself.
class MemoryFilm : public Film {
public:
    struct Frame {
        std::vector<std::string> lines;
        std::chrono::microseconds duration;
    };
    MemoryFilm(std::string title, std::vector<Frame> frames)
        : m_title(std::move(title)), m_frames(std::move(frames)) {}

    std::size_t knownFrames() override { return m_frames.size(); }
    bool complete() override { return true; }
    void readFrame(std::size_t k, std::vector<std::string>& lines) override { lines = m_frames[k].lines; }
    std::chrono::microseconds duration(std::size_t k) override { return m_frames[k].duration; }
    std::string title() override { return m_title; }

private:
    std::string m_title;
    std::vector<Frame> m_frames;
};

}  // namespace zentrope::server
