// Option negotiation by the Q method: what the server asks for, what it answers, and that two
// ends disagreeing or repeating themselves cannot keep each other answering.
#include "OptionNegotiator.h"
#include "TelnetParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tty::server {
namespace {

using namespace telnet;

// Builds one three-byte command: kIac, then the verb, then the option. The round loop below cuts
// toClient into commands of the same shape.
std::string Command(std::uint8_t verb, std::uint8_t option) {
    return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// Start must write these five requests in this order and mark each requested side WantYes until
// the client answers.
TEST(OptionNegotiator, OpensWithEchoSgaNawsAndTheTerminalsOptions) {
    OptionNegotiator n;
    std::string reply;
    n.Start(reply);
    EXPECT_EQ(reply, Command(kWill, kOptEcho) + Command(kWill, kOptSga) + Command(kDo, kOptNaws) +
                         Command(kDo, kOptTerminalType) + Command(kDo, kOptNewEnviron));
    EXPECT_EQ(n.Ours(kOptEcho), OptionNegotiator::State::WantYes);
    EXPECT_EQ(n.Theirs(kOptNaws), OptionNegotiator::State::WantYes);
    EXPECT_EQ(n.Theirs(kOptTerminalType), OptionNegotiator::State::WantYes);
    EXPECT_EQ(n.Theirs(kOptNewEnviron), OptionNegotiator::State::WantYes);
}

// One scripted exchange: the commands the client sends after Start, every answer the server writes
// to them joined together, and the two states expected afterwards for one option.
struct Exchange {
    const char* name;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> received;  // after start()
    std::string reply;                                            // all answers together
    std::uint8_t option;
    OptionNegotiator::State ours;
    OptionNegotiator::State theirs;
};

// In the SGA row, Start already offered SGA on the server's side, so the client's WILL concerns
// the client's side. The server answers DO once and ignores the repeat, since that side is now
// Yes. Its own side stays WantYes because no DO came.
TEST(OptionNegotiator, AnswersOfEachExchange) {
    using S = OptionNegotiator::State;
    const Exchange table[] = {
        {"client agrees to everything asked: no answer at all",
         {{kDo, kOptEcho}, {kDo, kOptSga}, {kWill, kOptNaws}},
         "",
         kOptEcho,
         S::Yes,
         S::No},
        {"NAWS agreed", {{kWill, kOptNaws}}, "", kOptNaws, S::No, S::Yes},
        {"TERMINAL-TYPE agreed", {{kWill, kOptTerminalType}}, "", kOptTerminalType, S::No, S::Yes},
        {"NEW-ENVIRON refused by the client", {{kWont, kOptNewEnviron}}, "", kOptNewEnviron, S::No, S::No},
        {"client refuses ECHO: no answer, state No", {{kDont, kOptEcho}}, "", kOptEcho, S::No, S::No},
        {"client refuses NAWS", {{kWont, kOptNaws}}, "", kOptNaws, S::No, S::No},
        {"client offers SGA: accepted once",
         {{kWill, kOptSga}, {kWill, kOptSga}},
         Command(kDo, kOptSga),
         kOptSga,
         S::WantYes,
         S::Yes},
        {"client offers an unknown option: refused", {{kWill, 42}}, Command(kDont, 42), 42, S::No, S::No},
        {"client asks for an unknown option: refused", {{kDo, 42}}, Command(kWont, 42), 42, S::No, S::No},
        {"a repeated yes is not answered again",
         {{kDo, kOptEcho}, {kDo, kOptEcho}, {kDo, kOptEcho}},
         "",
         kOptEcho,
         S::Yes,
         S::No},
        {"agreed, then turned off by the client: acknowledged once",
         {{kWill, kOptNaws}, {kWont, kOptNaws}, {kWont, kOptNaws}},
         Command(kDont, kOptNaws),
         kOptNaws,
         S::No,
         S::No},
        {"echo turned off after agreeing",
         {{kDo, kOptEcho}, {kDont, kOptEcho}},
         Command(kWont, kOptEcho),
         kOptEcho,
         S::No,
         S::No},
        {"echo asked again after being turned off",
         {{kDo, kOptEcho}, {kDont, kOptEcho}, {kDo, kOptEcho}},
         Command(kWont, kOptEcho) + Command(kWill, kOptEcho),
         kOptEcho,
         S::Yes,
         S::No},
    };
    // Start writes into a separate string, so reply holds only what the received commands
    // provoked.
    for (const Exchange& e : table) {
        SCOPED_TRACE(e.name);
        OptionNegotiator n;
        std::string opening;
        n.Start(opening);
        std::string reply;
        for (auto [verb, option] : e.received) n.Receive(verb, option, reply);
        EXPECT_EQ(reply, e.reply);
        EXPECT_EQ(n.Ours(e.option), e.ours);
        EXPECT_EQ(n.Theirs(e.option), e.theirs);
    }
}

// A client that answers every command it gets, acknowledging each refusal with a refusal
// (the way ends without the Q method loop) and refusing every request, starts by asking for an
// option the server does not have: the exchange must die out within a few rounds.
TEST(OptionNegotiator, AClientThatAnswersEverythingStopsGettingAnswers) {
    // A scripted peer: answer maps each verb the client receives to the verb it sends back for the
    // same option.
    struct Client {
        const char* name;
        std::uint8_t (*answer)(std::uint8_t verb);
    };
    const Client clients[] = {
        {"refuses everything",
         [](std::uint8_t verb) -> std::uint8_t { return verb == kWill || verb == kWont ? kDont : kWont; }},
        {"agrees to everything",
         [](std::uint8_t verb) -> std::uint8_t {
             return verb == kWill ? kDo : verb == kDo ? kWill : verb == kWont ? kDont : kWont;
         }},
    };
    for (const Client& client : clients) {
        SCOPED_TRACE(client.name);
        OptionNegotiator server;
        std::string toClient;
        server.Start(toClient);
        // Option 42 is unknown to the server, so both commands are refused, and the refusals go
        // out together with the opening requests.
        server.Receive(kDo, 42, toClient);
        server.Receive(kWill, 42, toClient);
        int rounds = 0;
        // Each round, the client answers every command in toClient and the server receives every
        // answer. The cap of 50 keeps a negotiation that never settles from hanging the test.
        while (!toClient.empty() && rounds < 50) {
            std::string toServer;
            // Steps three bytes at a time, so it relies on the server writing only three-byte
            // commands; the i + 2 bound ignores a short tail.
            for (std::size_t i = 0; i + 2 < toClient.size(); i += 3) {
                toServer += Command(client.answer(static_cast<std::uint8_t>(toClient[i + 1])),
                                    static_cast<std::uint8_t>(toClient[i + 2]));
            }
            toClient.clear();
            for (std::size_t i = 0; i + 2 < toServer.size(); i += 3) {
                server.Receive(static_cast<std::uint8_t>(toServer[i + 1]),
                               static_cast<std::uint8_t>(toServer[i + 2]), toClient);
            }
            ++rounds;
        }
        // Two rounds at most: answers about options that are already settled must provoke nothing
        // further.
        EXPECT_LE(rounds, 2) << "the negotiation kept going";
    }
}

}  // namespace
}  // namespace tty::server
