// OptionNegotiator: telnet option negotiation by the "Q method", so that two ends that disagree
// can never answer each other forever. Each option has a state for our side (WILL/WONT) and one
// for the client's (DO/DONT); a request is sent only when it changes a state, and an answer
// that repeats a state is not answered again.
//
// Implemented:  [x] our side: ECHO and SUPPRESS-GO-AHEAD offered, everything else refused
//               [x] the client's side: NAWS, TERMINAL-TYPE and NEW-ENVIRON asked for,
//                   SUPPRESS-GO-AHEAD accepted, the rest refused
//               [x] the queue bit, for a request made while the other one is pending
// Not provided: [ ] turning an enabled option off on our own initiative (nothing needs it)
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tty::server {

class OptionNegotiator {
public:
    enum class State : std::uint8_t { No, Yes, WantNo, WantYes };

    // Appends to `reply` the requests the server opens with: WILL ECHO, WILL SGA, DO NAWS,
    // DO TERMINAL-TYPE, DO NEW-ENVIRON.
    void Start(std::string& reply);

    // Handles one received WILL/WONT/DO/DONT; appends what must be answered to `reply`.
    void Receive(std::uint8_t verb, std::uint8_t option, std::string& reply);

    State Ours(std::uint8_t option) const { return m_ours[option].state; }
    State Theirs(std::uint8_t option) const { return m_theirs[option].state; }

private:
    struct Side {
        State state = State::No;
        bool queuedOpposite = false;
    };
    static bool WeOffer(std::uint8_t option);
    static bool WeAccept(std::uint8_t option);
    // One side of the method: `enable` is WILL (theirs) or DO (ours) received.
    static void Received(Side& side, bool enable, bool agree, std::uint8_t yesVerb, std::uint8_t noVerb,
                         std::uint8_t option, std::string& reply);
    static void Ask(Side& side, std::uint8_t yesVerb, std::uint8_t option, std::string& reply);

    std::array<Side, 256> m_ours{};
    std::array<Side, 256> m_theirs{};
};

}  // namespace tty::server
