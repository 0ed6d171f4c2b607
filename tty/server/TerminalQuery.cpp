/*
 * Chooses a terminal's colour depth from its type and COLORTERM, with names compared without case,
 * and handles the requests that ask the client for them. Ask sends each SEND at most once, only
 * after the negotiator reports the client agreed to that option. TakeType and TakeVariable filter
 * the answers against what was asked. The type is taken only once, but COLORTERM is taken every
 * time it comes.
 */
#include "TerminalQuery.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tty::server {

namespace {

bool SameWithoutCase(std::string_view a, std::string_view b) {
    // std::tolower is given the byte as unsigned char, since a negative char value is not a valid
    // argument.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool EndsWithoutCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && SameWithoutCase(text.substr(text.size() - end.size()), end);
}

bool HoldsWithoutCase(std::string_view text, std::string_view part) {
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (SameWithoutCase(text.substr(at, part.size()), part)) return true;
    }
    return false;
}

void AppendSubnegotiation(std::string& reply, std::string_view payload) {
    // IAC SB opens the payload and IAC SE closes it.
    reply += "\xff\xfa";
    reply += payload;  // no 0xFF in what we send
    reply += "\xff\xf0";
}

}  // namespace

tty::ColorDepth DepthOfTerminal(std::string_view type, std::string_view colorTerm) {
    // COLORTERM is checked before the type, so xterm-256color with COLORTERM truecolor still gives
    // 24-bit.
    if (SameWithoutCase(colorTerm, "truecolor") || SameWithoutCase(colorTerm, "24bit") ||
        EndsWithoutCase(type, "-direct"))
        return tty::ColorDepth::truecolor;
    if (HoldsWithoutCase(type, "256color")) return tty::ColorDepth::indexed256;
    static constexpr std::array<std::string_view, 7> kSixteen = {"xterm", "vt100",  "vt220", "ansi",
                                                                 "linux", "screen", "tmux"};
    // Only exact names count here: xterm-color is not among them and falls to the unknown depth.
    if (std::any_of(kSixteen.begin(), kSixteen.end(),
                    [&](std::string_view t) { return SameWithoutCase(type, t); }))
        return tty::ColorDepth::basic16;
    return kUnknownTerminalDepth;
}

void TerminalQuery::Ask(const OptionNegotiator& negotiator, std::string& reply) {
    using namespace telnet;
    using State = OptionNegotiator::State;
    if (!m_askedType && negotiator.Theirs(kOptTerminalType) == State::Yes) {
        m_askedType = true;
        AppendSubnegotiation(reply,
                             std::string{static_cast<char>(kOptTerminalType), static_cast<char>(kSend)});
    }
    if (!m_askedEnvironment && negotiator.Theirs(kOptNewEnviron) == State::Yes) {
        m_askedEnvironment = true;
        std::string payload{static_cast<char>(kOptNewEnviron), static_cast<char>(kSend)};
        // COLORTERM is asked for under both VAR and USERVAR, so either answer is read.
        payload += static_cast<char>(kEnvVar);
        payload += "COLORTERM";
        payload += static_cast<char>(kEnvUserVar);
        payload += "COLORTERM";
        AppendSubnegotiation(reply, payload);
    }
}

bool TerminalQuery::TakeType(std::string_view name) {
    // An answer to a request never sent, or any answer after the first, is refused.
    if (!m_askedType || m_typeTaken) return false;
    m_typeTaken = true;
    m_type.assign(name);
    return true;
}

bool TerminalQuery::TakeVariable(std::string_view name, std::optional<std::string_view> value) {
    // An undefined COLORTERM (no value) is refused and keeps the value taken before.
    if (!m_askedEnvironment || !value || !SameWithoutCase(name, "COLORTERM")) return false;
    m_colorTerm.assign(*value);
    return true;
}

}  // namespace tty::server
