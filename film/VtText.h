// VtText: the bytes of a VT100 animation as the emulator takes them. The files were written to be
// cat to a terminal through a tty whose line discipline turns each LF into CR LF (onlcr), and
// most hold bare LFs, so every LF becomes CR LF (a CR LF becomes CR CR LF, which draws the same,
// so the rule needs no memory of the byte before). The bytes are UTF-8, or Windows-1252 when the
// first 64 KiB are not valid UTF-8 (decided once, with Decide), or the encoding given.
#pragma once

#include "StreamText.h"
#include "StreamTransform.h"

namespace film {

class VtText : public StreamTransform {
public:
    // Enough for a split UTF-8 character (3 bytes held back) and the bytes that realign a
    // decoding started inside one.
    static constexpr std::size_t kHistoryBytes = 8;

    // The encoding of a stream whose first bytes are sample; requested other than automatic wins.
    static Encoding Decide(std::string_view sample, Encoding requested);

    explicit VtText(Encoding encoding) : m_text(encoding) {}

    void Reset() override { m_text.Restore({}); }
    void Convert(std::string_view bytes, std::string& out) override;
    void Finish(std::string& out) override;
    std::size_t HistoryBytes() const override { return kHistoryBytes; }

private:
    // Appends text, every LF made CR LF.
    static void AppendOnlcr(std::string_view text, std::string& out);

    StreamText m_text;
    std::string m_scratch;
};

}  // namespace film
