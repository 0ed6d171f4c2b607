#include "KeyDecoder.h"

namespace tty {

namespace {

Key Code(KeyCode code) {
    return Key{code, 0};
}

// The final bytes that name the same key after CSI and after SS3: the arrows, Home and End.
std::optional<Key> CursorKey(char final) {
    switch (final) {
        case 'A':
            return Code(KeyCode::up);
        case 'B':
            return Code(KeyCode::down);
        case 'C':
            return Code(KeyCode::right);
        case 'D':
            return Code(KeyCode::left);
        case 'H':
            return Code(KeyCode::home);
        case 'F':
            return Code(KeyCode::end);
        default:
            return std::nullopt;
    }
}

// Parameter and intermediate bytes of a CSI sequence; anything else ends it.
bool IsParameter(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x40;
}

// The key of a complete CSI sequence: params then a final byte. Params that carry a modifier
// make it another key than ours.
Key FromCsi(std::string_view params, char final) {
    if (params.empty()) {
        if (const auto key = CursorKey(final)) return *key;
        return Code(KeyCode::unknown);
    }
    if (final != '~') return Code(KeyCode::unknown);
    if (params == "1" || params == "7") return Code(KeyCode::home);
    if (params == "4" || params == "8") return Code(KeyCode::end);
    if (params == "5") return Code(KeyCode::pageUp);
    if (params == "6") return Code(KeyCode::pageDown);
    return Code(KeyCode::unknown);
}

Key FromSs3(char final) {
    if (const auto key = CursorKey(final)) return *key;
    if (final == 'k') return Key{KeyCode::character, U'+'};  // keypad +
    if (final == 'm') return Key{KeyCode::character, U'-'};  // keypad -
    if (final >= 'p' && final <= 'y')
        return Key{KeyCode::character, static_cast<char32_t>('0' + (final - 'p'))};
    return Code(KeyCode::unknown);
}

}  // namespace

std::vector<Key> KeyDecoder::Feed(std::string_view bytes, Clock::time_point now) {
    std::vector<Key> keys;
    for (const char c : bytes) Byte(c, keys);
    if (!m_pending.empty() || m_bSkipping) m_since = now;  // the timeout counts from the last byte
    return keys;
}

Key KeyDecoder::Finish() const {
    const std::string_view p = m_pending;
    if (p[1] == '[') return FromCsi(p.substr(2, p.size() - 3), p.back());
    if (p[1] == 'O' && p.size() == 3) return FromSs3(p[2]);
    return Code(KeyCode::unknown);
}

void KeyDecoder::Byte(char c, std::vector<Key>& out) {
    if (m_bSkipping) {
        if (IsParameter(c)) return;
        m_bSkipping = false;
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x40 && b <= 0x7E) return;  // the final byte of the sequence given up
    }
    if (m_pending.empty()) {
        if (c == '\x1b') {
            m_pending.push_back(c);
        } else {
            out.push_back(Key{KeyCode::character, static_cast<unsigned char>(c)});
        }
        return;
    }
    if (m_pending.size() == 1) {  // after ESC
        if (c == '[' || c == 'O') {
            m_pending.push_back(c);
        } else if (c != '\x1b') {
            // Alt and a key: not a key of ours, so Alt+q is not q.
            m_pending.clear();
            out.push_back(Code(KeyCode::unknown));
        }
        // ESC ESC: the first is dropped, the second may start a sequence or be Esc alone.
        return;
    }
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) {
        // A control byte (ESC among them) inside a sequence: the sequence is broken, the byte
        // is read afresh.
        m_pending.clear();
        out.push_back(Code(KeyCode::unknown));
        Byte(c, out);
        return;
    }
    m_pending.push_back(c);
    const bool csi = m_pending[1] == '[';
    if (csi && IsParameter(c)) {
        if (m_pending.size() >= kMaxSequence) {
            // A sequence no terminal sends for a key: given up, and the rest of it dropped.
            m_pending.clear();
            m_bSkipping = true;
            out.push_back(Code(KeyCode::unknown));
        }
        return;
    }
    if (!csi && m_pending.size() < 3) return;
    out.push_back(Finish());
    m_pending.clear();
}

std::vector<Key> KeyDecoder::Expire(Clock::time_point now) {
    std::vector<Key> keys;
    if ((m_pending.empty() && !m_bSkipping) || now - m_since < kEscapeTimeout) return keys;
    m_bSkipping = false;
    if (m_pending.size() == 1) {
        keys.push_back(Code(KeyCode::escape));
    } else if (!m_pending.empty()) {
        keys.push_back(Code(KeyCode::unknown));  // a broken sequence: dropped
    }
    m_pending.clear();
    return keys;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::Deadline() const {
    if (m_pending.empty() && !m_bSkipping) return std::nullopt;
    return m_since + kEscapeTimeout;
}

}  // namespace tty
