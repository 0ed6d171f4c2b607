// A viewer's terminal: the depth its type and COLORTERM choose, as a table, and what the server
// asks it and takes from its answers: each question once, the first type only.
#include "TerminalQuery.h"

#include <gtest/gtest.h>

#include <string>

namespace tty::server {
namespace {

using namespace telnet;
using tty::ColorDepth;

TEST(TerminalQuery, DepthOfEachTypeAndColorterm) {
    struct Row {
        const char* type;
        const char* colorTerm;
        ColorDepth depth;
    };
    const Row rows[] = {
        {"", "", ColorDepth::indexed256},  // nothing said: as before
        {"XTERM-256COLOR", "", ColorDepth::indexed256},
        {"screen-256color", "", ColorDepth::indexed256},
        {"tmux-256color", "", ColorDepth::indexed256},
        {"xterm-direct", "", ColorDepth::truecolor},
        {"XTERM-DIRECT", "", ColorDepth::truecolor},
        {"direct", "", ColorDepth::indexed256},  // no "-direct" ending
        {"xterm-256color", "truecolor", ColorDepth::truecolor},
        {"", "24bit", ColorDepth::truecolor},
        {"vt100", "TrueColor", ColorDepth::truecolor},
        {"xterm", "", ColorDepth::basic16},
        {"XTERM", "", ColorDepth::basic16},
        {"VT100", "", ColorDepth::basic16},
        {"vt220", "", ColorDepth::basic16},
        {"ANSI", "", ColorDepth::basic16},
        {"linux", "", ColorDepth::basic16},
        {"SCREEN", "", ColorDepth::basic16},
        {"tmux", "", ColorDepth::basic16},
        {"xterm", "yes", ColorDepth::basic16},  // a COLORTERM that names no depth
        {"xterm", "truecolour", ColorDepth::basic16},
        {"xterm-color", "", ColorDepth::indexed256},  // not a plain known type
        {"vt1000", "", ColorDepth::indexed256},
        {"IBM-3278-2", "", ColorDepth::indexed256},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DepthOfTerminal(r.type, r.colorTerm), r.depth)
            << "'" << r.type << "', '" << r.colorTerm << "'";
    }
}

std::string Sub(std::string payload) {
    return "\xff\xfa" + payload + "\xff\xf0";
}

// The requests once the client agrees, each once however often the negotiation comes back.
TEST(TerminalQuery, AsksEachOnceTheClientAgrees) {
    OptionNegotiator negotiator;
    std::string opening;
    negotiator.Start(opening);
    TerminalQuery query;
    std::string reply;
    query.Ask(negotiator, reply);
    EXPECT_EQ(reply, "") << "nothing before the client agrees";
    negotiator.Receive(kWill, kOptTerminalType, reply);
    query.Ask(negotiator, reply);
    EXPECT_EQ(reply, Sub("\x18\x01"));
    reply.clear();
    negotiator.Receive(kWill, kOptTerminalType, reply);
    negotiator.Receive(kWill, kOptNewEnviron, reply);
    query.Ask(negotiator, reply);
    EXPECT_EQ(reply, Sub(std::string("\x27\x01\x00"
                                     "COLORTERM\x03"
                                     "COLORTERM",
                                     22)));
    reply.clear();
    // Turned off and on again: still not asked again (a client cycles its types on each SEND).
    negotiator.Receive(kWont, kOptTerminalType, reply);
    negotiator.Receive(kWill, kOptTerminalType, reply);
    reply.clear();
    query.Ask(negotiator, reply);
    EXPECT_EQ(reply, "");
}

TEST(TerminalQuery, TakesTheFirstTypeAndEachColorterm) {
    OptionNegotiator negotiator;
    std::string reply;
    negotiator.Start(reply);
    TerminalQuery query;
    EXPECT_FALSE(query.TakeType("xterm")) << "a type not asked for";
    EXPECT_FALSE(query.TakeVariable("COLORTERM", "truecolor")) << "a variable not asked for";
    EXPECT_EQ(query.Depth(), ColorDepth::indexed256);
    negotiator.Receive(kWill, kOptTerminalType, reply);
    negotiator.Receive(kWill, kOptNewEnviron, reply);
    query.Ask(negotiator, reply);
    EXPECT_TRUE(query.TakeType("VT100"));
    EXPECT_EQ(query.Depth(), ColorDepth::basic16);
    EXPECT_FALSE(query.TakeType("xterm-256color")) << "the next type of a cycling client";
    EXPECT_EQ(query.Depth(), ColorDepth::basic16);
    EXPECT_FALSE(query.TakeVariable("USER", "joe"));
    EXPECT_FALSE(query.TakeVariable("COLORTERM", std::nullopt)) << "undefined says nothing";
    EXPECT_TRUE(query.TakeVariable("colorterm", "24bit"));
    EXPECT_EQ(query.Depth(), ColorDepth::truecolor);
    EXPECT_TRUE(query.TakeVariable("COLORTERM", "")) << "an INFO: COLORTERM changed";
    EXPECT_EQ(query.Depth(), ColorDepth::basic16);
}

}  // namespace
}  // namespace tty::server
