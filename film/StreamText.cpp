#include "StreamText.h"

#include "Picture.h"
#include "TextDecoding.h"

namespace film {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Sequence {
    std::size_t length;  // bytes of a valid sequence, or of the valid start of a broken one (>= 1)
    bool valid;          // a whole valid sequence
    bool unfinished;     // a valid start cut by the end of the bytes
};

// The UTF-8 sequence at the start of s (not empty), by the Unicode table of well-formed bytes:
// no overlong forms, no surrogates, nothing past U+10FFFF.
Sequence SequenceAt(std::string_view s) {
    const auto b = [s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80) return {1, true, false};
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false, false};
    }
    for (std::size_t i = 1; i < need; ++i) {
        if (i >= s.size()) return {i, false, true};
        const unsigned char c = b(i);
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return {i, false, false};
    }
    return {need, true, false};
}

}  // namespace

Encoding StreamText::Decide(std::string_view sample, Encoding requested) {
    if (requested != Encoding::automatic) return requested;
    sample = sample.substr(0, kSampleBytes);
    for (std::size_t i = 0; i < sample.size();) {
        const Sequence seq = SequenceAt(sample.substr(i));
        if (seq.unfinished) break;
        if (!seq.valid) return Encoding::cp437;
        i += seq.length;
    }
    return Encoding::utf8;
}

bool StreamText::KeptControl(unsigned char byte) {
    switch (byte) {
        case 0x00:  // NUL
        case 0x05:  // ENQ
        case 0x07:  // BEL
        case 0x08:  // BS
        case 0x09:  // TAB
        case 0x0A:  // LF
        case 0x0B:  // VT
        case 0x0C:  // FF
        case 0x0D:  // CR
        case 0x0E:  // SO: the G1 set (DEC line drawing)
        case 0x0F:  // SI: back to G0
        case 0x18:  // CAN: cancels a sequence
        case 0x1A:  // SUB: likewise
        case 0x1B:  // ESC
        case 0x7F:  // DEL
            return true;
        default:
            return false;
    }
}

StreamText::StreamText(Encoding encoding)
    : m_encoding(encoding == Encoding::automatic ? Encoding::utf8 : encoding) {}

void StreamText::Convert(std::string_view bytes, std::string& utf8) {
    switch (m_encoding) {
        case Encoding::automatic:
        case Encoding::utf8:
            ConvertUtf8(bytes, utf8);
            return;
        case Encoding::cp437:
            for (const char c : bytes) {
                const auto byte = static_cast<unsigned char>(c);
                if ((byte >= 0x20 && byte < 0x7F) || KeptControl(byte)) {
                    utf8.push_back(c);
                } else {
                    AppendUtf8(utf8, Cp437ToUnicode(byte));
                }
            }
            return;
        case Encoding::cp1252:
            for (const char c : bytes) {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x80) {
                    utf8.push_back(c);
                    continue;
                }
                // The five bytes cp1252 leaves undefined map to C1 controls: never hand those on.
                const char32_t ch = TextDecoding::Cp1252ToUnicode(byte);
                AppendUtf8(utf8, ch >= 0x80 && ch < 0xA0 ? U'\uFFFD' : ch);
            }
            return;
    }
}

void StreamText::ConvertUtf8(std::string_view bytes, std::string& utf8) {
    std::string joined;
    if (!m_pending.empty()) {
        joined = m_pending;
        joined += bytes;
        bytes = joined;
        m_pending.clear();
    }
    std::size_t i = 0;
    while (i < bytes.size()) {
        // A run of ASCII goes across whole.
        std::size_t run = i;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        utf8.append(bytes.substr(i, run - i));
        i = run;
        if (i == bytes.size()) break;
        const Sequence seq = SequenceAt(bytes.substr(i));
        if (seq.unfinished) {
            m_pending.assign(bytes.substr(i));
            return;
        }
        if (seq.valid) {
            utf8.append(bytes.substr(i, seq.length));
        } else {
            utf8.append(kReplacement);
        }
        i += seq.length;
    }
}

void StreamText::Finish(std::string& utf8) {
    if (!m_pending.empty()) utf8.append(kReplacement);
    m_pending.clear();
}

}  // namespace film
