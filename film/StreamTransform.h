// StreamTransform: what the bytes of a stream played at a line speed go through before the
// emulator sees them (a character set, a line discipline, a console's habits), as UTF-8.
//
// A reader may start at any byte of the stream, so a transform's state there must follow from
// the HistoryBytes() bytes before it alone: the reader gives those to a Reset() transform and
// drops what they make, and reading on gives the same text as reading from the start. A
// transform keeps that promise by bounding every state it carries (a sequence held back, a
// character split) to fewer bytes than its history.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace film {

class StreamTransform {
public:
    virtual ~StreamTransform() = default;
    virtual void Reset() = 0;
    // Appends the text of bytes, holding back what a later piece finishes.
    virtual void Convert(std::string_view bytes, std::string& out) = 0;
    // The end of the stream: appends what is held back.
    virtual void Finish(std::string& out) = 0;
    virtual std::size_t HistoryBytes() const = 0;
};

}  // namespace film
