#include "TelnetParser.h"

#include <algorithm>

namespace tty::server {

void TelnetParser::Feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t c : bytes) Byte(c);
}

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
                    m_payloadLength = 0;
                    m_payloadOverflow = false;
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
            } else if (m_payloadLength < kMaxPayload) {
                m_payload[m_payloadLength++] = c;
            } else {
                m_payloadOverflow = true;
            }
            return;
        case State::SubIac:
            if (c == kSe) {
                m_state = State::Data;
                EndSubnegotiation();
            } else if (c == kIac) {
                m_state = State::Sub;
                if (m_payloadLength < kMaxPayload) {
                    m_payload[m_payloadLength++] = kIac;
                } else {
                    m_payloadOverflow = true;
                }
            } else {
                // IAC followed by anything else inside SB is a protocol error: the subnegotiation
                // is abandoned and the command read as if SB had ended first.
                m_state = State::Iac;
                Byte(c);
            }
            return;
    }
}

void TelnetParser::EndSubnegotiation() {
    if (m_payloadOverflow || m_payloadLength != 5 || m_payload[0] != telnet::kOptNaws) return;
    const unsigned columns = unsigned{m_payload[1]} << 8 | m_payload[2];
    const unsigned rows = unsigned{m_payload[3]} << 8 | m_payload[4];
    m_events.OnWindowSize(WindowSizeFrom(columns, rows));
}

}  // namespace tty::server
