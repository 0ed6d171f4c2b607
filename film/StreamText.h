// StreamText: the text of a terminal stream (a ttyrec's records) as UTF-8 for the emulator.
// The stream is UTF-8, or CP437 (the IBM PC's character set, as NetHack's IBMgraphics draws
// with) when its first 64 KiB are not valid UTF-8; that is decided once for the whole stream, or
// given. Convert() takes the stream a piece at a time and carries what a piece leaves unfinished
// (a UTF-8 sequence split between two records) into the next.
//
// In CP437 the bytes 0x01-0x1F are glyphs on the IBM PC's screen, but a terminal stream also
// needs its controls: NUL, ENQ, BEL, BS, TAB, LF, VT, FF, CR, SO, SI, CAN, SUB, ESC and DEL stay
// controls; the other C0 bytes become their glyphs (a terminal would ignore them anyway).
#pragma once

#include "TextPicture.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace film {

class StreamText {
public:
    // How much of the stream's start decides its encoding.
    static constexpr std::size_t kSampleBytes = 64 * 1024;

    // The encoding of a stream whose first bytes are sample (at most kSampleBytes are looked at;
    // a sequence cut at the sample's end counts as valid). requested other than automatic wins.
    static Encoding Decide(std::string_view sample, Encoding requested);
    // Whether a CP437 byte stays a control in a terminal stream.
    static bool KeptControl(unsigned char byte);

    // encoding automatic is taken as UTF-8 (Decide first to choose).
    explicit StreamText(Encoding encoding);
    StreamText(std::string_view sample, Encoding requested) : StreamText(Decide(sample, requested)) {}

    Encoding GetEncoding() const { return m_encoding; }
    // Appends the UTF-8 of bytes to utf8. An unfinished UTF-8 sequence at the end is held back
    // for the next call; bytes that cannot be UTF-8 become U+FFFD.
    void Convert(std::string_view bytes, std::string& utf8);
    // The end of the stream: what is held back becomes U+FFFD.
    void Finish(std::string& utf8);
    // What is held back (at most 3 bytes), to keep beside a place in the stream and put back
    // with Restore when reading starts again there.
    const std::string& Pending() const { return m_pending; }
    void Restore(std::string_view pending) { m_pending = pending; }

private:
    void ConvertUtf8(std::string_view bytes, std::string& utf8);

    Encoding m_encoding;
    std::string m_pending;
};

}  // namespace film
