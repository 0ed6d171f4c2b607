/*
 * Keeps, for each kind name, the first note's text and a count of later notes at higher offsets.
 * The joined summary is rebuilt after each note that counts.
 */
#include "ReadingNotes.h"

#include <algorithm>

namespace film {

void ReadingNotes::Note(std::string_view kind, std::uint64_t offset, std::string text) {
    const auto it =
        std::find_if(m_kinds.begin(), m_kinds.end(), [kind](const Kind& k) { return k.name == kind; });
    if (it == m_kinds.end()) {
        m_kinds.push_back({std::string(kind), std::move(text), offset, 0});
    } else if (offset > it->last) {
        it->last = offset;
        ++it->more;
    } else {
        return;  // read before
    }
    // Kinds keep the order in which they were first noted.
    m_text.clear();
    for (const Kind& k : m_kinds) {
        if (!m_text.empty()) m_text += "; ";
        m_text += k.text;
        if (k.more > 0) m_text += " (and " + std::to_string(k.more) + " more)";
    }
}

}  // namespace film
