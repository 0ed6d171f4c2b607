#include "KeyDecoder.h"

#include <optional>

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

// The key of a complete CSI sequence: params then a final byte.
Key FromCsi(std::string_view params, char final) {
    if (const auto key = CursorKey(final)) return *key;
    if (final != '~') return Code(KeyCode::unknown);
    const std::string_view number = params.substr(0, params.find(';'));
    if (number == "1" || number == "7") return Code(KeyCode::home);
    if (number == "4" || number == "8") return Code(KeyCode::end);
    if (number == "5") return Code(KeyCode::pageUp);
    if (number == "6") return Code(KeyCode::pageDown);
    return Code(KeyCode::unknown);
}

Key FromSs3(char final) {
    if (const auto key = CursorKey(final)) return *key;
    if (final == 'k') return Key{KeyCode::character, U'+'};  // keypad +
    if (final == 'm') return Key{KeyCode::character, U'-'};  // keypad -
    if (final >= 'p' && final <= 'y') return Key{KeyCode::character, static_cast<char32_t>('0' + (final - 'p'))};
    return Code(KeyCode::unknown);
}

}  // namespace

std::vector<Key> KeyDecoder::Feed(std::string_view bytes, Clock::time_point now) {
    if (m_pending.empty()) m_since = now;
    m_pending.append(bytes);
    std::vector<Key> keys;
    Decode(keys, false);
    if (!m_pending.empty()) m_since = now;
    return keys;
}

std::vector<Key> KeyDecoder::Expire(Clock::time_point now) {
    std::vector<Key> keys;
    if (!m_pending.empty() && now - m_since >= kEscapeTimeout) Decode(keys, true);
    return keys;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::Deadline() const {
    if (m_pending.empty()) return std::nullopt;
    return m_since + kEscapeTimeout;
}

void KeyDecoder::Decode(std::vector<Key>& out, bool flush) {
    std::size_t i = 0;
    const std::string_view p = m_pending;
    while (i < p.size()) {
        const char c = p[i];
        if (c != '\x1b') {
            out.push_back(Key{KeyCode::character, static_cast<unsigned char>(c)});
            ++i;
            continue;
        }
        if (i + 1 >= p.size()) {
            if (!flush) break;  // an ESC alone so far: wait for the timeout
            out.push_back(Code(KeyCode::escape));
            ++i;
            continue;
        }
        const char kind = p[i + 1];
        if (kind == '[') {
            std::size_t j = i + 2;
            while (j < p.size() && static_cast<unsigned char>(p[j]) >= 0x20 &&
                   static_cast<unsigned char>(p[j]) < 0x40)
                ++j;
            if (j >= p.size()) {
                if (!flush) break;
                i = p.size();  // a broken sequence: dropped
                out.push_back(Code(KeyCode::unknown));
                continue;
            }
            out.push_back(FromCsi(p.substr(i + 2, j - i - 2), p[j]));
            i = j + 1;
        } else if (kind == 'O') {
            if (i + 2 >= p.size()) {
                if (!flush) break;
                i = p.size();
                out.push_back(Code(KeyCode::unknown));
                continue;
            }
            out.push_back(FromSs3(p[i + 2]));
            i += 3;
        } else if (kind == '\x1b') {
            out.push_back(Code(KeyCode::escape));  // ESC ESC: the first is an Esc alone
            ++i;
        } else {
            // Alt and a key: the key, the Alt ignored.
            out.push_back(Key{KeyCode::character, static_cast<unsigned char>(kind)});
            i += 2;
        }
    }
    m_pending.erase(0, i);
}

}  // namespace tty
