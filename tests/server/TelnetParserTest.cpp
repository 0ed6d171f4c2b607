// The telnet byte-stream parser as a table: each input is fed whole, byte by byte, and split
// at every position, and must give the same events every way.
#include "TelnetParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentrope::server {
namespace {

// Records events as short text: "d41" data 0x41, "n251:31" a negotiation, "w80x24", "ip".
class Recorder : public TelnetEvents {
public:
    std::vector<std::string> events;
    void onData(std::uint8_t byte) override {
        char text[8];
        std::snprintf(text, sizeof text, "d%02x", byte);
        events.emplace_back(text);
    }
    void onNegotiation(std::uint8_t verb, std::uint8_t option) override {
        std::string e = "n";  // appended: GCC 12 at -O3 misreads "n" + std::string as an overlap
        e += std::to_string(verb);
        e += ':';
        e += std::to_string(option);
        events.push_back(e);
    }
    void onWindowSize(WindowSize size) override {
        std::string e = "w";
        e += std::to_string(size.columns);
        e += 'x';
        e += std::to_string(size.rows);
        events.push_back(e);
    }
    void onInterrupt() override { events.emplace_back("ip"); }
};

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

struct ParserCase {
    const char* name;
    std::vector<std::uint8_t> input;
    std::vector<std::string> events;
};

const std::vector<ParserCase>& parserCases() {
    static const std::vector<ParserCase> cases = {
        {"plain keys", bytes({'q', ' ', '+'}), {"d71", "d20", "d2b"}},
        {"IAC IAC is one 0xFF byte", bytes({255, 255, 'a'}), {"dff", "d61"}},
        {"WILL NAWS", bytes({255, 251, 31}), {"n251:31"}},
        {"DO, DONT, WONT of unknown options",
         bytes({255, 253, 99, 255, 254, 200, 255, 252, 0}),
         {"n253:99", "n254:200", "n252:0"}},
        {"NOP, GA, AYT and a stray SE do nothing",
         bytes({255, 241, 255, 249, 255, 246, 255, 240, 'x'}),
         {"d78"}},
        {"IP", bytes({255, 244}), {"ip"}},
        {"NAWS 132x43", bytes({255, 250, 31, 0, 132, 0, 43, 255, 240}), {"w132x43"}},
        {"NAWS 0x0 means not known: 80x24", bytes({255, 250, 31, 0, 0, 0, 0, 255, 240}), {"w80x24"}},
        {"NAWS 65535x65535 clamps to 160x60",
         bytes({255, 250, 31, 255, 255, 255, 255, 255, 255, 255, 255, 255, 240}),
         {"w160x60"}},
        {"NAWS with an escaped 255 width, clamped",
         bytes({255, 250, 31, 0, 255, 255, 0, 30, 255, 240}),
         {"w160x30"}},
        {"NAWS with an escaped 255 height, clamped",
         bytes({255, 250, 31, 0, 100, 0, 255, 255, 255, 240}),
         {"w100x60"}},
        {"NAWS of the wrong length is ignored", bytes({255, 250, 31, 0, 80, 0, 255, 240, 'k'}), {"d6b"}},
        {"an unknown subnegotiation is ignored", bytes({255, 250, 24, 0, 'x', 't', 255, 240, 'a'}), {"d61"}},
        {"a subnegotiation without end swallows what follows",
         bytes({255, 250, 31, 0, 80, 'q', 'q', ' ', 'q'}),
         {}},
        {"an overlong subnegotiation is dropped, the stream goes on",
         [] {
             std::vector<std::uint8_t> v = bytes({255, 250, 31});
             v.insert(v.end(), 200, 7);
             v.insert(v.end(), {255, 240, 'z'});
             return v;
         }(),
         {"d7a"}},
        {"IAC and a command inside SB end it", bytes({255, 250, 31, 0, 255, 253, 1, 'x'}), {"n253:1", "d78"}},
        {"CR NUL and CR LF read as CR", bytes({'\r', 0, '\r', '\n', 'a'}), {"d0d", "d0d", "d61"}},
        {"IAC at the very end waits for its command", bytes({'a', 255}), {"d61"}},
    };
    return cases;
}

void expectEvents(const ParserCase& c, const std::vector<std::vector<std::uint8_t>>& pieces,
                  const char* how) {
    Recorder recorder;
    TelnetParser parser(recorder);
    for (const auto& piece : pieces) parser.feed(piece);
    EXPECT_EQ(recorder.events, c.events) << c.name << " fed " << how;
}

TEST(TelnetParser, EventsOfEachInputWholeAndSplit) {
    for (const ParserCase& c : parserCases()) {
        SCOPED_TRACE(c.name);
        expectEvents(c, {c.input}, "whole");
        std::vector<std::vector<std::uint8_t>> single;
        for (std::uint8_t b : c.input) single.push_back({b});
        expectEvents(c, single, "byte by byte");
        for (std::size_t split = 1; split < c.input.size(); ++split) {
            expectEvents(
                c,
                {std::vector<std::uint8_t>(c.input.begin(), c.input.begin() + static_cast<long>(split)),
                 std::vector<std::uint8_t>(c.input.begin() + static_cast<long>(split), c.input.end())},
                "in two");
        }
    }
}

TEST(TelnetParser, WindowSizeClampAndDefaults) {
    struct Row {
        unsigned columns, rows;
        WindowSize expected;
    };
    const Row rows[] = {
        {0, 0, {80, 24}},     {0, 50, {80, 50}},    {100, 0, {100, 24}},       {1, 1, {1, 1}},
        {160, 60, {160, 60}}, {161, 61, {160, 60}}, {65535, 65535, {160, 60}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(TelnetParser::windowSizeFrom(r.columns, r.rows), r.expected) << r.columns << "x" << r.rows;
    }
}

}  // namespace
}  // namespace zentrope::server
