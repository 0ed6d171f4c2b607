#include "VtText.h"

#include <cstdint>
#include <cstring>

namespace film {

Encoding VtText::Decide(std::string_view sample, Encoding requested) {
    if (requested != Encoding::automatic) return requested;
    // ASCII is UTF-8: the check starts at the first other byte, a character's boundary.
    std::size_t ascii = 0;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    for (std::uint64_t word = 0; ascii + 8 <= sample.size(); ascii += 8) {
        std::memcpy(&word, sample.data() + ascii, 8);
        if ((word & kHighBits) != 0) break;
    }
    while (ascii < sample.size() && static_cast<unsigned char>(sample[ascii]) < 0x80) ++ascii;
    sample.remove_prefix(ascii);
    // StreamText names CP437 as the fallback of terminal recordings; a VT100 animation of the
    // 1990s that is not UTF-8 was written on a Windows or Latin-1 machine.
    return StreamText::Decide(sample, Encoding::automatic) == Encoding::utf8 ? Encoding::utf8
                                                                             : Encoding::cp1252;
}

void VtText::AppendOnlcr(std::string_view text, std::string& out) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lf = text.find('\n', at);
        if (lf == std::string_view::npos) {
            out.append(text.substr(at));
            return;
        }
        out.append(text.substr(at, lf - at));
        out.append("\r\n");
        at = lf + 1;
    }
}

void VtText::Convert(std::string_view bytes, std::string& out) {
    m_scratch.clear();
    m_text.Convert(bytes, m_scratch);
    AppendOnlcr(m_scratch, out);
}

void VtText::Finish(std::string& out) {
    m_scratch.clear();
    m_text.Finish(m_scratch);
    AppendOnlcr(m_scratch, out);
}

}  // namespace film
