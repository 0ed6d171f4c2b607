// TerminalQuery: what a viewer's terminal says it is, and the colour depth chosen from it. Once
// the client agrees to TERMINAL-TYPE (RFC 1091) or NEW-ENVIRON (RFC 1572), its type and its
// COLORTERM are asked for, each once: a client may answer a repeated SEND with the next of its
// types, and the first is the one it prefers. Only the first type is taken; COLORTERM is taken
// as often as it comes (an INFO tells of a change), the viewer counting each against its limit.
//
// Implemented:  [x] SEND for the type, SEND VAR and USERVAR "COLORTERM" (it is no well-known
//                   variable, so clients send it as either)
//               [x] the depth from the answers, names compared without case (DepthOfTerminal)
// Not provided: [ ] the rest of the environment (nothing uses it)
#pragma once

#include "OptionNegotiator.h"
#include "TelnetParser.h"

#include "Colors.h"

#include <optional>
#include <string>
#include <string_view>

namespace tty::server {

// The depth of a viewer whose terminal said nothing we know.
inline constexpr tty::ColorDepth kUnknownTerminalDepth = tty::ColorDepth::indexed256;

// The depth a terminal takes, from its type and its COLORTERM (empty: not said): COLORTERM
// truecolor or 24bit, or a type ending in -direct, is 24-bit; a type holding 256color is 256; a
// plain xterm, vt100, vt220, ansi, linux, screen or tmux is 16; anything else 256.
tty::ColorDepth DepthOfTerminal(std::string_view type, std::string_view colorTerm);

class TerminalQuery {
public:
    // Appends the requests now due, by the options `negotiator` has the client agree to.
    void Ask(const OptionNegotiator& negotiator, std::string& reply);

    // The client's type: true when taken (asked for, and the first answer).
    bool TakeType(std::string_view name);
    // A variable of the client's environment: true when it is COLORTERM, asked for, with a value.
    bool TakeVariable(std::string_view name, std::optional<std::string_view> value);

    tty::ColorDepth Depth() const { return DepthOfTerminal(m_type, m_colorTerm); }

private:
    bool m_askedType = false;
    bool m_askedEnvironment = false;
    bool m_typeTaken = false;
    // Each at most TelnetParser's payload or text limit.
    std::string m_type;
    std::string m_colorTerm;
};

}  // namespace tty::server
