/*
 * Runs telnet option negotiation with a four-state machine per option on each side, and writes
 * every command to send into a reply string that the caller sends. Start asks for the options the
 * server wants, and Ask is the path each request takes. Receive sends WILL/WONT to the client's
 * side and DO/DONT to ours, and Received applies the transition. The states persist across calls,
 * so an answer that matches a state is not answered again.
 */
#include "OptionNegotiator.h"

#include "TelnetParser.h"

namespace tty::server {

namespace {
// Each command is three bytes: IAC, the verb, then the option.
void AppendCommand(std::string& reply, std::uint8_t verb, std::uint8_t option) {
    reply.push_back(static_cast<char>(telnet::kIac));
    reply.push_back(static_cast<char>(verb));
    reply.push_back(static_cast<char>(option));
}
}  // namespace

bool OptionNegotiator::WeOffer(std::uint8_t option) {
    return option == telnet::kOptEcho || option == telnet::kOptSga;
}

bool OptionNegotiator::WeAccept(std::uint8_t option) {
    return option == telnet::kOptNaws || option == telnet::kOptSga || option == telnet::kOptTerminalType ||
           option == telnet::kOptNewEnviron;
}

void OptionNegotiator::Start(std::string& reply) {
    // Only a side in No sends anything, so a second Start appends nothing for options already
    // pending or enabled.
    Ask(m_ours[telnet::kOptEcho], telnet::kWill, telnet::kOptEcho, reply);
    Ask(m_ours[telnet::kOptSga], telnet::kWill, telnet::kOptSga, reply);
    Ask(m_theirs[telnet::kOptNaws], telnet::kDo, telnet::kOptNaws, reply);
    Ask(m_theirs[telnet::kOptTerminalType], telnet::kDo, telnet::kOptTerminalType, reply);
    Ask(m_theirs[telnet::kOptNewEnviron], telnet::kDo, telnet::kOptNewEnviron, reply);
}

void OptionNegotiator::Ask(Side& side, std::uint8_t yesVerb, std::uint8_t option, std::string& reply) {
    switch (side.state) {
        // This is the only case that writes: the request goes out, and the side waits for its
        // answer.
        case State::No:
            side.state = State::WantYes;
            AppendCommand(reply, yesVerb, option);
            break;
        case State::WantNo:
            // A "no" is still pending, so "yes" is queued to be sent once that "no" is answered.
            side.queuedOpposite = true;
            break;
        case State::WantYes:
            // A queued "no" is cancelled, since the pending "yes" already asks for what is wanted
            // now.
            side.queuedOpposite = false;
            break;
        case State::Yes:
            break;
    }
}

// Any other verb is ignored. The option is a byte, so it always indexes inside the 256 sides.
void OptionNegotiator::Receive(std::uint8_t verb, std::uint8_t option, std::string& reply) {
    switch (verb) {
        case telnet::kWill:
        case telnet::kWont:
            // The client's WILL/WONT concern its own side, which the server answers with DO/DONT.
            Received(m_theirs[option], verb == telnet::kWill, WeAccept(option), telnet::kDo, telnet::kDont,
                     option, reply);
            break;
        case telnet::kDo:
        case telnet::kDont:
            Received(m_ours[option], verb == telnet::kDo, WeOffer(option), telnet::kWill, telnet::kWont,
                     option, reply);
            break;
        default:
            break;
    }
}

void OptionNegotiator::Received(Side& side, bool enable, bool agree, std::uint8_t yesVerb,
                                std::uint8_t noVerb, std::uint8_t option, std::string& reply) {
    if (enable) {
        switch (side.state) {
            case State::No:
                // This enable was not requested: agreeing confirms it, and refusing sends the "no"
                // while the state stays No.
                if (agree) {
                    side.state = State::Yes;
                    AppendCommand(reply, yesVerb, option);
                } else {
                    AppendCommand(reply, noVerb, option);
                }
                break;
            case State::Yes:
                // Already enabled, so there is no reply; this is what stops two ends from echoing
                // each other.
                break;
            case State::WantNo:
                // Our "no" was answered "yes": an error by the other end, settled as the method says.
                side.state = side.queuedOpposite ? State::Yes : State::No;
                side.queuedOpposite = false;
                break;
            case State::WantYes:
                // A "no" queued while our "yes" was pending is sent now that the "yes" is
                // answered.
                if (side.queuedOpposite) {
                    side.state = State::WantNo;
                    side.queuedOpposite = false;
                    AppendCommand(reply, noVerb, option);
                } else {
                    side.state = State::Yes;
                }
                break;
        }
        return;
    }
    switch (side.state) {
        case State::No:
            break;
        case State::Yes:
            // The other end turned the option off, and that must be acknowledged.
            side.state = State::No;
            AppendCommand(reply, noVerb, option);
            break;
        case State::WantNo:
            // A queued "yes" is sent once the pending "no" is answered.
            if (side.queuedOpposite) {
                side.state = State::WantYes;
                side.queuedOpposite = false;
                AppendCommand(reply, yesVerb, option);
            } else {
                side.state = State::No;
            }
            break;
        case State::WantYes:
            // Our request was refused; no answer goes back.
            side.state = State::No;
            side.queuedOpposite = false;
            break;
    }
}

}  // namespace tty::server
