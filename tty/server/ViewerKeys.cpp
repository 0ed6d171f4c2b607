#include "ViewerKeys.h"

namespace zentrope::server {

std::optional<ViewerKey> ViewerKeyDecoder::feed(std::uint8_t byte) {
    switch (m_state) {
        case State::Ground:
            switch (byte) {
                case 0x1B:
                    m_state = State::Escape;
                    return std::nullopt;
                case ' ':
                    return ViewerKey::Pause;
                case '+':
                    return ViewerKey::Faster;
                case '-':
                    return ViewerKey::Slower;
                case 'q':
                case 0x03:  // Ctrl-C
                    return ViewerKey::Quit;
                default:
                    return std::nullopt;
            }
        case State::Escape:
            if (byte == '[' || byte == 'O') {
                m_state = State::Sequence;
                m_introducer = byte;
                m_length = 0;
            } else if (byte != 0x1B) {
                // Escape and a key is that key with Alt: not a key of ours, so not q either.
                m_state = State::Ground;
            }
            return std::nullopt;
        case State::Sequence:
            // Parameters and intermediates (0x20-0x3F) until a final byte (0x40-0x7E).
            if (byte >= 0x20 && byte <= 0x3F && ++m_length < 16) return std::nullopt;
            m_state = State::Ground;
            if (m_length == 0 || m_introducer == 'O') {
                if (byte == 'C') return ViewerKey::Right;
                if (byte == 'D') return ViewerKey::Left;
                // Keypad + and - in application mode.
                if (m_introducer == 'O' && byte == 'k') return ViewerKey::Faster;
                if (m_introducer == 'O' && byte == 'm') return ViewerKey::Slower;
            }
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace zentrope::server
