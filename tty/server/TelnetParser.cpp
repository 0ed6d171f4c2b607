/*
 * Byte runs one state machine over every fed byte, and the state lasts between Feed calls, so a
 * command or subnegotiation split across reads is put back together. Data and AfterCr pass typed
 * bytes on, Iac and Option read commands and negotiations, and Sub and SubIac collect a
 * subnegotiation. SubByte stores its bytes in the fixed payload until the first two mark a
 * NEW-ENVIRON IS or INFO; from then on they are read as variables by EnvironmentByte, which
 * reports each through EndVariable. At IAC SE, EndSubnegotiation decodes NAWS and TERMINAL-TYPE
 * from the payload.
 */
#include "TelnetParser.h"

#include <algorithm>

namespace tty::server {

void TelnetParser::Feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t c : bytes) Byte(c);
}

// Each side is handled on its own: 300 columns and 0 rows give 160 x 24, the clamp for the first
// and the default for the second.
WindowSize TelnetParser::WindowSizeFrom(unsigned columns, unsigned rows) {
    WindowSize size = kDefaultSize;
    if (columns != 0) size.columns = static_cast<int>(std::min(columns, unsigned{kMaxColumns}));
    if (rows != 0) size.rows = static_cast<int>(std::min(rows, unsigned{kMaxRows}));
    return size;
}

void TelnetParser::Byte(std::uint8_t c) {
    using namespace telnet;
    switch (m_state) {
        case State::AfterCr:
            m_state = State::Data;
            // Only the byte right after a reported CR is checked; anything other than NUL or LF
            // falls through and is read as ordinary data, IAC included.
            if (c == 0 || c == '\n') return;  // CR NUL and CR LF both mean the CR already given
            [[fallthrough]];
        case State::Data:
            if (c == kIac) {
                m_state = State::Iac;
            } else {
                m_events.OnData(c);
                if (c == '\r') m_state = State::AfterCr;
            }
            return;
        case State::Iac:
            switch (c) {
                case kIac:
                    m_state = State::Data;
                    m_events.OnData(kIac);
                    return;
                case kWill:
                case kWont:
                case kDo:
                case kDont:
                    m_verb = c;
                    m_state = State::Option;
                    return;
                case kSb:
                    // Every SB starts from an empty payload and a fresh NEW-ENVIRON position, so a
                    // list abandoned by an earlier error leaves nothing behind.
                    m_payloadLength = 0;
                    m_payloadOverflow = false;
                    m_part = EnvironmentPart::none;
                    m_escaped = false;
                    m_state = State::Sub;
                    return;
                case kIp:
                    m_state = State::Data;
                    m_events.OnInterrupt();
                    return;
                default:  // NOP, GA, AYT, a stray SE and the rest: nothing to do
                    m_state = State::Data;
                    return;
            }
        case State::Option:
            m_state = State::Data;
            m_events.OnNegotiation(m_verb, c);
            return;
        case State::Sub:
            if (c == kIac) {
                m_state = State::SubIac;
            } else {
                SubByte(c);
            }
            return;
        case State::SubIac:
            if (c == kSe) {
                m_state = State::Data;
                EndSubnegotiation();
            } else if (c == kIac) {
                m_state = State::Sub;
                SubByte(kIac);
            } else {
                // IAC followed by anything else inside SB is a protocol error: the subnegotiation
                // is abandoned and the command read as if SB had ended first.
                m_state = State::Iac;
                // Re-reading the byte in the Iac state lets, for example, IAC WILL inside an SB
                // start a negotiation at once.
                Byte(c);
            }
            return;
    }
}

void TelnetParser::SubByte(std::uint8_t c) {
    // Once the environment list is recognised, no byte reaches the payload again, so its length
    // stays 2 and this test holds until the subnegotiation ends.
    if (InEnvironmentList()) {
        EnvironmentByte(c);
    } else if (m_payloadLength < kMaxPayload) {
        m_payload[m_payloadLength++] = c;
    } else {
        // The flag makes EndSubnegotiation ignore the whole payload rather than decode a cut-off
        // one.
        m_payloadOverflow = true;
    }
}

bool TelnetParser::InEnvironmentList() const {
    return m_payloadLength == 2 && m_payload[0] == telnet::kOptNewEnviron &&
           (m_payload[1] == telnet::kIs || m_payload[1] == telnet::kInfo);
}

void TelnetParser::EnvironmentByte(std::uint8_t c) {
    using namespace telnet;
    if (!m_escaped) {
        switch (c) {
            case kEnvVar:
            case kEnvUserVar:
                // A VAR or USERVAR mark is also the end of the variable before it, which is
                // reported here before the new name starts.
                EndVariable();
                m_part = EnvironmentPart::name;
                m_kind = c == kEnvVar ? EnvironmentKind::var : EnvironmentKind::userVar;
                m_hasValue = false;
                m_variableBad = false;
                m_name.length = 0;
                m_value.length = 0;
                return;
            case kEnvValue:
                // A second VALUE for one name is malformed: that variable is dropped.
                if (m_part == EnvironmentPart::value) m_variableBad = true;
                // A VALUE seen before any VAR leaves the part at none, so the bytes after it are
                // thrown away.
                if (m_part == EnvironmentPart::name) m_part = EnvironmentPart::value;
                m_hasValue = true;
                return;
            case kEnvEsc:
                m_escaped = true;
                return;
            default:
                break;
        }
    }
    // A byte after ESC is stored as it is, even when it equals one of the marks.
    m_escaped = false;
    if (m_part == EnvironmentPart::none) return;  // bytes before the first variable mean nothing
    Text& text = m_part == EnvironmentPart::name ? m_name : m_value;
    if (text.length < kMaxEnvironmentText) {
        text.bytes[text.length++] = static_cast<char>(c);
    } else {
        // The name or value is not cut short: the whole variable is dropped, and the next VAR mark
        // starts again cleanly.
        m_variableBad = true;
    }
}

void TelnetParser::EndVariable() {
    if (m_part != EnvironmentPart::none && !m_variableBad) {
        m_events.OnEnvironment(m_kind, m_name.View(),
                               m_hasValue ? std::optional<std::string_view>(m_value.View()) : std::nullopt);
    }
    m_part = EnvironmentPart::none;
}

void TelnetParser::EndSubnegotiation() {
    if (InEnvironmentList()) {
        // No mark follows the last variable, so IAC SE is what reports it.
        EndVariable();
        return;
    }
    if (m_payloadOverflow || m_payloadLength == 0) return;
    const auto* text = reinterpret_cast<const char*>(m_payload);
    switch (m_payload[0]) {
        case telnet::kOptNaws: {
            // The option byte, then width and height as two bytes each, high byte first: 0x00 0x50
            // 0x00 0x18 gives 80 x 24.
            if (m_payloadLength != 5) return;
            const unsigned columns = unsigned{m_payload[1]} << 8 | m_payload[2];
            const unsigned rows = unsigned{m_payload[3]} << 8 | m_payload[4];
            m_events.OnWindowSize(WindowSizeFrom(columns, rows));
            return;
        }
        case telnet::kOptTerminalType:
            if (m_payloadLength >= 2 && m_payload[1] == telnet::kIs)
                m_events.OnTerminalType(std::string_view(text + 2, m_payloadLength - 2));
            return;
        default:
            return;
    }
}

}  // namespace tty::server
