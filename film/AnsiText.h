// AnsiText: the bytes of ANSI art as the emulator takes them, by the rules of the DOS console
// the art was drawn on (ANSI.SYS and its kin).
//
// - The bytes are CP437 (another encoding may be given) and become Unicode here, before the
//   emulator: 0x01-0x1F and 0x7F are the PC's glyphs (smileys, arrows, a house), except the
//   controls the art draws with (BS, TAB, LF, CR, ESC); NUL and the DOS end-of-file byte 0x1A
//   are dropped, as the console showed nothing for them (art without SAUCE ends at its first
//   0x1A: the opener stops the stream there, see EscapeFilm).
// - ESC [ 2 J also homes the cursor.
// - ANSI music, ESC [ M or ESC [ N and the notes after it up to a 0x0E, is skipped, not taken
//   as a delete or an insert of lines. A music string longer than kMaxMusicBytes, or one an ESC
//   cuts, ends there.
// A CSI is held back until its final byte (up to kMaxSequenceBytes; a longer one goes on as it
// is), so its state, like the music's, reaches back a bounded number of bytes (StreamTransform).
#pragma once

#include "StreamText.h"
#include "StreamTransform.h"

#include <memory>
#include <optional>

namespace film {

class AnsiText : public StreamTransform {
public:
    static constexpr std::size_t kMaxSequenceBytes = 64;
    static constexpr std::size_t kMaxMusicBytes = 4096;
    static constexpr std::size_t kHistoryBytes = kMaxSequenceBytes + kMaxMusicBytes + 16;

    // encoding automatic is CP437.
    explicit AnsiText(Encoding encoding);

    void Reset() override;
    void Convert(std::string_view bytes, std::string& out) override;
    void Finish(std::string& out) override;
    std::size_t HistoryBytes() const override { return kHistoryBytes; }

    // A CP437 byte outside a sequence as text: a glyph, a control kept, or nothing.
    static void AppendCp437(unsigned char byte, std::string& out);

private:
    enum class Phase : unsigned char { ground, escape, csi, music };
    void Text(char byte, std::string& out);
    // Ends the text run: a character it leaves unfinished is broken.
    void EndText(std::string& out);
    void EndSequence(std::string& out);

    Encoding m_encoding;
    std::optional<StreamText> m_text;  // for an encoding other than CP437
    Phase m_phase = Phase::ground;
    std::string m_sequence;
    std::size_t m_musicBytes = 0;
};

}  // namespace film
