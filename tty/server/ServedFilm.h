// Film: what the server needs of a film, shared by every viewer: how many frames are known,
// a frame's lines, when it starts and how long it lasts. The index behind it is built once; a
// viewer holds only its position. ReaderFilm puts the terminal program's readers behind it;
// MemoryFilm holds a film built in memory (tests, the benchmark).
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
    virtual std::chrono::microseconds start(std::size_t k) = 0;
    virtual std::chrono::microseconds duration(std::size_t k) = 0;
    virtual std::string title() = 0;
    virtual std::string format() = 0;
};

class MemoryFilm : public Film {
public:
    struct Frame {
        std::vector<std::string> lines;
        std::chrono::microseconds duration;
    };
    MemoryFilm(std::string title, std::vector<Frame> frames)
        : m_title(std::move(title)), m_frames(std::move(frames)) {
        std::chrono::microseconds at{0};
        for (const Frame& f : m_frames) {
            m_starts.push_back(at);
            at += f.duration;
        }
    }

    std::size_t knownFrames() override { return m_frames.size(); }
    bool complete() override { return true; }
    void readFrame(std::size_t k, std::vector<std::string>& lines) override { lines = m_frames[k].lines; }
    std::chrono::microseconds start(std::size_t k) override { return m_starts[k]; }
    std::chrono::microseconds duration(std::size_t k) override { return m_frames[k].duration; }
    std::string title() override { return m_title; }
    std::string format() override { return "memory"; }

private:
    std::string m_title;
    std::vector<Frame> m_frames;
    std::vector<std::chrono::microseconds> m_starts;
};

}  // namespace zentrope::server
