// Film: what every film reader offers, whatever its format.
//
// A reader learns its frames incrementally: Index() reads ahead a bounded slice, so a caller's
// event loop can interleave indexing with playback and keys. Frames 0..FramesKnown()-1 can be
// read at any time; AllKnown() says whether that is all of them. Only the index and the frame
// being read are held in memory, however long the film.
#pragma once

#include "Picture.h"
#include "TextPicture.h"
#include "Theme.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace film {

// Lines longer than this are cut there; the rest of the line is read and dropped.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

enum class Format { zentrope, count, fixed, folder, ttyrec, asciicast, vt, ansi };
std::string_view FormatName(Format format);
std::optional<Format> ParseFormat(std::string_view name);

// One frame: the lines the screen shows (for our format, without the separator line), as bytes.
struct Frame {
    std::vector<std::string> lines;
    std::string problem;  // non-empty when the frame could not be read whole, and why
};

// A frame a text film has read, as its picture: the lines decoded, the read's problem kept.
Picture PictureOfFrame(Frame frame, Encoding encoding);

// A chapter: a frame a recording marks, with its label (UTF-8, no controls).
struct Chapter {
    std::uint64_t frame = 0;
    std::string label;
};

// When a frame starts on the film's own clock, and how long it lasts, in microseconds.
struct FrameTime {
    std::uint64_t startUs = 0;
    std::uint64_t durationUs = 0;
};

class Film {
public:
    virtual ~Film() = default;

    virtual Format GetFormat() const = 0;
    virtual const std::string& Title() const = 0;
    // False when the film has no durations of its own (a fixed delay then applies).
    virtual bool HasDurations() const = 0;

    // The frames found so far, and whether that is all of them.
    virtual std::uint64_t FramesKnown() const = 0;
    virtual bool AllKnown() const = 0;
    // Reads ahead about budgetBytes of the film (at least one line), finding more frames.
    // A read error ends the index; IndexProblem() then says why.
    virtual void Index(std::size_t budgetBytes) = 0;
    virtual const std::string& IndexProblem() const = 0;
    // What the index kept of bytes the film's format does not allow (a recording's event whose
    // time is not a number, a last record cut short), or what the opener assumed of a file it
    // did not read whole, to say once; empty when there was nothing.
    virtual const std::string& IndexWarning() const {
        static const std::string none;
        return none;
    }
    // Whether Index() has more to do: finding frames, or work behind the index (a recording's
    // keyframes) that makes reading frames faster.
    virtual bool IndexWorkLeft() const { return !AllKnown(); }
    // How much of the film the index has read, 0 to 1.
    virtual double IndexedFraction() const = 0;

    // Reads frame k (k < FramesKnown()) as the file has it. A read error leaves the frame empty
    // with its reason.
    virtual Frame ReadFrame(std::uint64_t k) = 0;
    // Frame k as the screen shows it. The text formats decode ReadFrame's lines by the film's
    // encoding, so every sink gets cells and none decodes bytes.
    virtual Picture ReadPicture(std::uint64_t k);
    // The same picture, valid until the next ReadFrame, ReadPicture or PictureAt. A film that keeps its
    // pictures (a recording's readers each keep theirs) answers without a copy; by default it is
    // ReadPicture's, kept here.
    virtual const Picture& PictureAt(std::uint64_t k);
    // Whether ReadPicture(k) answers at once (k < FramesKnown()). A recording asked for a frame
    // far past the keyframes built so far would replay for seconds; it says false until Index()
    // has built them near enough, and ReadyFraction(k) says how far that has come, 0 to 1.
    virtual bool ReadsAtOnce(std::uint64_t k) const {
        (void)k;
        return true;
    }
    virtual double ReadyFraction(std::uint64_t k) const { return ReadsAtOnce(k) ? 1.0 : 0.0; }
    // Works about budgetBytes toward reading frame k at once, where Index() does not (a
    // recording playing a long frame in slices, so that its reader answers keys between them);
    // false when it did nothing.
    virtual bool PlayAhead(std::uint64_t k, std::size_t budgetBytes) {
        (void)k;
        (void)budgetBytes;
        return false;
    }
    // A recording's terminal size (cols, rows) at its last frame, known from the index without
    // playing there; nullopt for a text film, before the index is complete, or when only playing
    // tells (a canvas that grows as it is drawn).
    virtual std::optional<std::pair<int, int>> EndScreenSize() const { return std::nullopt; }
    // The title as the status line shows it, decoded like the frames.
    std::string DisplayTitle() const { return DecodeTitle(Title(), m_encoding); }
    Encoding TextEncoding() const { return m_encoding; }
    void SetTextEncoding(Encoding encoding) { m_encoding = encoding; }
    // The time of frame k (k < FramesKnown()); zero durations when !HasDurations().
    virtual FrameTime TimeOf(std::uint64_t k) const = 0;
    // Where frame k (k < FramesKnown()) stands in the work of reading the film in order: the
    // bytes a recording plays before it; 0 for a film that reads any frame at once.
    virtual std::uint64_t PlayedBefore(std::uint64_t k) const {
        (void)k;
        return 0;
    }
    // Plays the frames before k without drawing them, where reading k in order would (a
    // recording's emulator), so that a copy of the film made now (a forked process) reads from
    // k on at once. Frames before k are then read by replaying from a keyframe.
    virtual void PlayTo(std::uint64_t k) { (void)k; }
    // Whether frames are a terminal's screens (a recording through the emulator), which fill
    // the terminal they were recorded on.
    virtual bool IsTerminalRecording() const { return false; }
    // The chapters found so far, in frame order (a recording's markers; none for text films).
    virtual const std::vector<Chapter>& Chapters() const;
    // The colours the film asks for where the terminal takes 24-bit colour (a recording's
    // theme), or null.
    virtual const Theme* GetTheme() const { return nullptr; }

private:
    Encoding m_encoding = Encoding::automatic;
    Picture m_pictureAt;
};

struct OpenOptions {
    std::optional<Format> format;             // nullopt: decide from the path and the first lines
    std::optional<int> lines;                 // frame height for count and fixed films
    Encoding encoding = Encoding::automatic;  // how a text film's bytes become characters
    // Recordings: the terminal's size when the recording does not say (cols, rows), whether the
    // recording's cursor shows, and the cap on a pause (nullopt: the recording's own; 0: none).
    std::optional<std::pair<int, int>> size = std::nullopt;
    bool showCursor = true;
    std::optional<double> idleLimitS = std::nullopt;
    // Escape-code films (VT100 animations, ANSI art): the line speed they play at (LineSpeed;
    // 0 shows the end at once).
    int baud = 9600;
    // How many places in a recording are kept ready to play on from, each an emulator state of
    // its own (about 143 KB at 80x24): one for a player; the server keeps one a viewer, so that
    // viewers far apart do not each replay from a keyframe at every frame.
    std::size_t recordingPlaces = 1;
    // The frames are read once, in order (the converter and the exporters): a recording keeps no
    // recent pictures for stepping back.
    bool readsInOrder = false;
};

struct OpenResult {
    std::unique_ptr<Film> film;  // null when the path cannot be played
    std::string error;           // then why, in a few words
};

// Opens path read-only, without the window's lock.
OpenResult OpenFilm(const std::string& path, const OpenOptions& options);

}  // namespace film
