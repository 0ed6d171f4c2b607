/*
 * Turns ANSI-art bytes into the emulator's text with a small state machine that Convert runs byte
 * by byte and that carries over between calls. Plain bytes go through the CP437 glyph table or a
 * held StreamText decoder. Escape and CSI bytes are held in m_sequence and written out at their
 * end, and music strings are swallowed. Reset returns every piece of state to its start, and
 * Finish writes out an open sequence and the decoder's remainder at the end of the stream.
 */
#include "AnsiText.h"

#include "Picture.h"
#include "TextPicture.h"

namespace film {

AnsiText::AnsiText(Encoding encoding)
    : m_encoding(encoding == Encoding::automatic ? Encoding::cp437 : encoding) {
    if (m_encoding != Encoding::cp437) m_text.emplace(m_encoding);
}

void AnsiText::Reset() {
    if (m_text) m_text->Restore({});
    m_phase = Phase::ground;
    m_sequence.clear();
    m_musicBytes = 0;
}

void AnsiText::AppendCp437(unsigned char byte, std::string& out) {
    switch (byte) {
        case 0x00:
        case 0x1A:
            return;
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0D:
        case 0x1B:
            out.push_back(static_cast<char>(byte));
            return;
        default:
            if (byte >= 0x20 && byte < 0x7F) {
                out.push_back(static_cast<char>(byte));
            } else {
                // The other controls, 0x7F and 0x80-0xFF land here and are written as the PC glyph
                // in UTF-8.
                AppendUtf8(out, Cp437ToUnicode(byte));
            }
    }
}

void AnsiText::Text(char byte, std::string& out) {
    if (m_text) {
        m_text->Convert(std::string_view(&byte, 1), out);
    } else {
        AppendCp437(static_cast<unsigned char>(byte), out);
    }
}

void AnsiText::EndText(std::string& out) {
    if (m_text) m_text->Finish(out);
}

void AnsiText::EndSequence(std::string& out) {
    // A sequence's bytes are ASCII; any other byte in one goes through the character set, so
    // that the emulator never sees a raw C1 byte.
    for (const char c : m_sequence) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            AppendUtf8(out, m_encoding == Encoding::cp437 ? Cp437ToUnicode(byte) : U'\uFFFD');
        } else {
            out.push_back(c);
        }
    }
    m_sequence.clear();
    m_phase = Phase::ground;
}

void AnsiText::Convert(std::string_view bytes, std::string& out) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x1B) {
            // An escape starts a sequence wherever it comes, and ends whatever was held.
            if (m_phase == Phase::ground) {
                EndText(out);
            } else if (m_phase != Phase::music) {
                // A sequence cut by a new ESC is written out as it stands; music bytes were never
                // kept, so held music just ends.
                EndSequence(out);
            }
            m_phase = Phase::escape;
            m_sequence.assign(1, c);
            continue;
        }
        switch (m_phase) {
            case Phase::ground:
                Text(c, out);
                break;
            case Phase::escape:
                m_sequence.push_back(c);
                if (c == '[') {
                    m_phase = Phase::csi;
                } else {
                    EndSequence(out);
                }
                break;
            case Phase::csi: {
                m_sequence.push_back(c);
                if (byte >= 0x40 && byte <= 0x7E) {
                    const std::string_view parameters =
                        std::string_view(m_sequence).substr(2, m_sequence.size() - 3);
                    if (parameters.empty() && (c == 'M' || c == 'N')) {
                        // The held ESC [ M or ESC [ N is dropped, so the emulator never takes the
                        // music as a delete or insert of lines.
                        m_sequence.clear();
                        m_phase = Phase::music;
                        m_musicBytes = 0;
                    } else {
                        const bool clear = parameters == "2" && c == 'J';
                        EndSequence(out);
                        if (clear) out.append("\x1b[H");
                    }
                } else if (m_sequence.size() >= kMaxSequenceBytes) {
                    EndSequence(out);
                }
                break;
            }
            case Phase::music:
                // The ending 0x0E is dropped as well; at the cap, the 4096th note byte is the last
                // one dropped and the next byte is text again.
                if (byte == 0x0E || ++m_musicBytes >= kMaxMusicBytes) m_phase = Phase::ground;
                break;
        }
    }
}

void AnsiText::Finish(std::string& out) {
    if (m_phase == Phase::escape || m_phase == Phase::csi) EndSequence(out);
    EndText(out);
    m_phase = Phase::ground;
}

}  // namespace film
