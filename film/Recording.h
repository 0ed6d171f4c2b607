// Recording: what a terminal recording's reader (asciicast, ttyrec) hands the emulated film:
// the recording's header, then its events in order, each with the place where it starts in the
// stream so that the index can come back to it. A reader knows its format's syntax only; the
// emulated film owns the terminal emulator, the frames, the index and the keyframes.
//
// A reader reads from the (decompressed) stream as it goes and holds one event at a time, so a
// recording of any length is read in flat memory.
#pragma once

#include "Picture.h"
#include "Theme.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace film {

struct RecordingHeader {
    int cols = 80;
    int rows = 24;
    std::string title;                     // UTF-8
    std::optional<double> idleTimeLimitS;  // the recording's own cap on a pause
    std::optional<Theme> theme;
};

struct RecordedEvent {
    enum class Kind : std::uint8_t { output, marker, resize };
    Kind kind = Kind::output;
    // Since the start of the recording, in microseconds, as the file says (before any idle
    // limit: the emulated film applies that, as it also applies --idle-limit).
    std::uint64_t timeUs = 0;
    // output: the bytes for the terminal, UTF-8 (a reader converts a legacy encoding first);
    // marker: its label; resize: unused (cols and rows below).
    std::string data;
    int cols = 0;
    int rows = 0;
};

// Where a reader stands: enough to start reading again at an event it returned earlier.
struct RecordingPlace {
    std::uint64_t offset = 0;  // in the stream
    std::uint64_t timeUs = 0;  // the time of the event before it (formats that store intervals)
    bool operator==(const RecordingPlace&) const = default;
};

class RecordingReader {
public:
    virtual ~RecordingReader() = default;

    virtual const RecordingHeader& Header() const = 0;
    // The next event, and the place it starts at; false at the end of the stream or on a
    // problem (then Problem() says why; a truncated last event is the end, not a problem).
    virtual bool Next(RecordedEvent& event, RecordingPlace& place) = 0;
    // Reading goes on from a place Next returned.
    virtual void Seek(const RecordingPlace& place) = 0;
    virtual const std::string& Problem() const = 0;
    // How far into the stream the reader is, 0 to 1, for the status line while indexing.
    virtual double Fraction() const = 0;
    // The exit status of the recorded program, once an event has given it (asciicast v3).
    virtual std::optional<int> ExitStatus() const { return std::nullopt; }
    // What the reader kept of bytes its format does not allow (ReadingNotes), said once; empty
    // when there was nothing.
    virtual const std::string& Warning() const {
        static const std::string none;
        return none;
    }
};

}  // namespace film
