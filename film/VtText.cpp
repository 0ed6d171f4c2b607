#include "VtText.h"

namespace film {

Encoding VtText::Decide(std::string_view sample, Encoding requested) {
    if (requested != Encoding::automatic) return requested;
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
