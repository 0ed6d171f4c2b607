// The telnet byte-stream parser as a table: each input is fed whole, byte by byte, and split
// at every position, and must give the same events every way.
#include "TelnetParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tty::server {
namespace {

// Records events as short text: "d41" data 0x41, "n251:31" a negotiation, "w80x24", "ip",
// "tXTERM" a terminal type, "eV:NAME=VALUE" a variable ("eU:" a user's; no "=" when undefined),
// with bytes outside printable ASCII as \xNN.
std::string Shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // A backslash is hex-escaped as well, so a literal backslash in a name can never be
        // mistaken for the start of an \xNN escape in the expected text.
        if (u >= 0x20 && u < 0x7f && c != '\\') {
            out += c;
        } else {
            char hex[8];
            // The value is an unsigned char, so at most two hex digits follow: five bytes with the
            // NUL, inside the 8-byte buffer; 0xff becomes \xff.
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        }
    }
    return out;
}

// Turns each parser callback into the short text described above and appends it in call order, so
// one run compares against one vector of strings.
class Recorder : public TelnetEvents {
public:
    std::vector<std::string> events;
    void OnData(std::uint8_t byte) override {
        char text[8];
        // A uint8_t gives at most two hex digits, so the text fits in 8 bytes; 0x41 is recorded as
        // d41.
        std::snprintf(text, sizeof text, "d%02x", byte);
        events.emplace_back(text);
    }
    void OnNegotiation(std::uint8_t verb, std::uint8_t option) override {
        std::string e = "n";  // appended: GCC 12 at -O3 misreads "n" + std::string as an overlap
        e += std::to_string(verb);
        e += ':';
        e += std::to_string(option);
        events.push_back(e);
    }
    void OnWindowSize(WindowSize size) override {
        // Columns come before rows, so a 132-column, 43-row window records as w132x43.
        std::string e = "w";
        e += std::to_string(size.columns);
        e += 'x';
        e += std::to_string(size.rows);
        events.push_back(e);
    }
    // The name goes through Shown, so a 0xFF inside it appears as \xff in the expected strings.
    void OnTerminalType(std::string_view name) override { events.push_back(std::string(1, 't').append(Shown(name))); }
    void OnEnvironment(EnvironmentKind kind, std::string_view name,
                       std::optional<std::string_view> value) override {
        // Any kind other than var is recorded with the user prefix eU:.
        std::string e = kind == EnvironmentKind::var ? "eV:" : "eU:";
        e += Shown(name);
        // An absent value leaves out the '=' while an empty one keeps it, so eU:X is undefined and
        // eU:E= is empty.
        if (value) {
            e += '=';
            e += Shown(*value);
        }
        events.push_back(e);
    }
    void OnInterrupt() override { events.emplace_back("ip"); }
};

// Takes ints so byte numbers and character literals mix in one list; each is narrowed to uint8_t,
// so 255 becomes 0xFF.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// A subnegotiation: IAC SB, the payload's pieces (numbers are bytes, text its bytes), IAC SE.
struct Piece {
    // The constructors are implicit so a Sub list can mix single bytes, C strings and runs such as
    // Piece(100, 'x') without naming the type.
    Piece(int byte) : bytes(1, static_cast<std::uint8_t>(byte)) {}
    // The text's terminating NUL is not copied.
    Piece(const char* text) : bytes(text, text + std::char_traits<char>::length(text)) {}
    Piece(std::size_t count, char c) : bytes(count, static_cast<std::uint8_t>(c)) {}
    std::vector<std::uint8_t> bytes;
};
// With end false the closing IAC SE is left off, which builds the subnegotiations cut by a command
// or never ended.
std::vector<std::uint8_t> Sub(std::initializer_list<Piece> pieces, bool end = true) {
    std::vector<std::uint8_t> out = {255, 250};
    for (const Piece& p : pieces) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    if (end) out.insert(out.end(), {255, 240});
    return out;
}
// Takes the vector by value and appends raw bytes, such as data or a new command, after a built
// subnegotiation.
std::vector<std::uint8_t> Then(std::vector<std::uint8_t> a, std::initializer_list<int> b) {
    for (int v : b) a.push_back(static_cast<std::uint8_t>(v));
    return a;
}

// Option codes and their subcommands as they appear in subnegotiation payloads; the second row
// holds the NEW-ENVIRON type bytes that start a variable, a value, an escape or a user variable.
constexpr int kTtype = 24, kEnviron = 39, kIs = 0, kSend = 1, kInfo = 2;
constexpr int kVar = 0, kValue = 1, kEsc = 2, kUserVar = 3;

// name labels a failure; events is the exact, ordered Recorder output expected for input.
struct ParserCase {
    const char* name;
    std::vector<std::uint8_t> input;
    std::vector<std::string> events;
};

// Built once as a function-local static; each case must give the same events however the test
// splits its input.
const std::vector<ParserCase>& ParserCases() {
    static const std::vector<ParserCase> cases = {
        {"plain keys", Bytes({'q', ' ', '+'}), {"d71", "d20", "d2b"}},
        {"IAC IAC is one 0xFF byte", Bytes({255, 255, 'a'}), {"dff", "d61"}},
        {"WILL NAWS", Bytes({255, 251, 31}), {"n251:31"}},
        {"DO, DONT, WONT of unknown options",
         Bytes({255, 253, 99, 255, 254, 200, 255, 252, 0}),
         {"n253:99", "n254:200", "n252:0"}},
        {"NOP, GA, AYT and a stray SE do nothing",
         Bytes({255, 241, 255, 249, 255, 246, 255, 240, 'x'}),
         {"d78"}},
        {"IP", Bytes({255, 244}), {"ip"}},
        {"NAWS 132x43", Bytes({255, 250, 31, 0, 132, 0, 43, 255, 240}), {"w132x43"}},
        {"NAWS 0x0 means not known: 80x24", Bytes({255, 250, 31, 0, 0, 0, 0, 255, 240}), {"w80x24"}},
        {"NAWS 65535x65535 clamps to 160x60",
         Bytes({255, 250, 31, 255, 255, 255, 255, 255, 255, 255, 255, 255, 240}),
         {"w160x60"}},
        {"NAWS with an escaped 255 width, clamped",
         Bytes({255, 250, 31, 0, 255, 255, 0, 30, 255, 240}),
         {"w160x30"}},
        {"NAWS with an escaped 255 height, clamped",
         Bytes({255, 250, 31, 0, 100, 0, 255, 255, 255, 240}),
         {"w100x60"}},
        {"NAWS of the wrong length is ignored", Bytes({255, 250, 31, 0, 80, 0, 255, 240, 'k'}), {"d6b"}},
        {"an unknown subnegotiation is ignored", Bytes({255, 250, 42, 0, 'x', 't', 255, 240, 'a'}), {"d61"}},
        {"TERMINAL-TYPE IS", Then(Sub({kTtype, kIs, "XTERM-256COLOR"}), {'a'}), {"tXTERM-256COLOR", "d61"}},
        {"TERMINAL-TYPE IS with an escaped 255 and an empty one",
         Then(Sub({kTtype, kIs, "a", 255, 255, "b"}), {255, 250, kTtype, kIs, 255, 240}),
         {"ta\\xffb", "t"}},
        {"TERMINAL-TYPE SEND or no verb from the client is ignored",
         Then(Sub({kTtype, kSend}), {255, 250, kTtype, 255, 240, 'k'}),
         {"d6b"}},
        {"a TERMINAL-TYPE name past the payload is dropped, the stream goes on",
         Then(Sub({kTtype, kIs, Piece(100, 'x')}), {'z'}),
         {"d7a"}},
        {"a TERMINAL-TYPE name just within the payload is kept",
         Sub({kTtype, kIs, Piece(62, 'x')}),
         {"t" + std::string(62, 'x')}},
        {"a TERMINAL-TYPE cut by a command is not reported",
         Then(Sub({kTtype, kIs, "xterm"}, false), {255, 253, 1, 'x'}),
         {"n253:1", "d78"}},
        {"NEW-ENVIRON IS: VAR and USERVAR, a value, an empty value and none",
         Sub({kEnviron, kIs, kVar, "COLORTERM", kValue, "truecolor", kUserVar, "X", kUserVar, "E", kValue}),
         {"eV:COLORTERM=truecolor", "eU:X", "eU:E="}},
        {"NEW-ENVIRON INFO", Sub({kEnviron, kInfo, kUserVar, "COLORTERM", kValue, "24bit"}), {"eU:COLORTERM=24bit"}},
        {"NEW-ENVIRON ESC takes the next byte as it is, IAC IAC is 255",
         Sub({kEnviron, kIs, kVar, "A", kEsc, kVar, "B", kValue, kEsc, kValue, kEsc, kEsc, kEsc, kUserVar, 255, 255}),
         {"eV:A\\x00B=\\x01\\x02\\x03\\xff"}},
        {"NEW-ENVIRON bytes before the first variable mean nothing",
         Sub({kEnviron, kIs, "junk", kValue, "v", kVar, "A", kValue, "b"}),
         {"eV:A=b"}},
        {"NEW-ENVIRON SEND from the client is ignored", Sub({kEnviron, kSend, kVar, "USER"}), {}},
        {"NEW-ENVIRON of an unknown verb is ignored", Sub({kEnviron, 7, kVar, "A", kValue, "b"}), {}},
        {"a NEW-ENVIRON name or value past the limit drops that variable only",
         Sub({kEnviron, kIs, kVar, Piece(65, 'n'), kValue, "v", kVar, "ok", kValue, "1", kUserVar, "long",
              kValue, Piece(65, 'v'), kUserVar, Piece(64, 'n'), kValue, Piece(64, 'v')}),
         {"eV:ok=1", "eU:" + std::string(64, 'n') + "=" + std::string(64, 'v')}},
        {"a NEW-ENVIRON variable with two values is dropped",
         Sub({kEnviron, kIs, kVar, "A", kValue, "x", kValue, "y", kVar, "B"}),
         {"eV:B"}},
        {"a NEW-ENVIRON answer cut by a command reports the variables it had ended",
         Then(Sub({kEnviron, kIs, kVar, "A", kValue, "1", kVar, "COLORTERM", kValue, "truecolor"}, false),
              {255, 253, 1, 255, 250, kEnviron, kIs, kValue, 'x', 255, 240}),
         {"eV:A=1", "n253:1"}},
        {"a NEW-ENVIRON answer without end swallows what follows",
         Then(Sub({kEnviron, kIs, kVar, "COLORTERM", kValue}, false), {'q', ' ', 'q', 255, 255}),
         {}},
        {"a subnegotiation without end swallows what follows",
         Bytes({255, 250, 31, 0, 80, 'q', 'q', ' ', 'q'}),
         {}},
        {"an overlong subnegotiation is dropped, the stream goes on",
         [] {
             // An SB of 200 payload bytes, none of them IAC, is more than the parser holds; the
             // proper IAC SE and the 'z' after it show the stream recovers.
             std::vector<std::uint8_t> v = Bytes({255, 250, 31});
             v.insert(v.end(), 200, 7);
             v.insert(v.end(), {255, 240, 'z'});
             return v;
         }(),
         {"d7a"}},
        {"IAC and a command inside SB end it", Bytes({255, 250, 31, 0, 255, 253, 1, 'x'}), {"n253:1", "d78"}},
        {"CR NUL and CR LF read as CR", Bytes({'\r', 0, '\r', '\n', 'a'}), {"d0d", "d0d", "d61"}},
        {"IAC at the very end waits for its command", Bytes({'a', 255}), {"d61"}},
    };
    return cases;
}

// A fresh Recorder and parser for each call keep state from one way of feeding out of the next;
// how names that way in a failure.
void ExpectEvents(const ParserCase& c, const std::vector<std::vector<std::uint8_t>>& pieces,
                  const char* how) {
    Recorder recorder;
    TelnetParser parser(recorder);
    for (const auto& piece : pieces) parser.Feed(piece);
    EXPECT_EQ(recorder.events, c.events) << c.name << " fed " << how;
}

// Each input of n bytes is fed whole, byte by byte and split at each of its n-1 inner positions;
// the two-byte IP case, for example, runs as {255 244}, as {255} then {244}, and split at 1.
TEST(TelnetParser, EventsOfEachInputWholeAndSplit) {
    for (const ParserCase& c : ParserCases()) {
        SCOPED_TRACE(c.name);
        ExpectEvents(c, {c.input}, "whole");
        std::vector<std::vector<std::uint8_t>> single;
        // Byte by byte makes every multi-byte construct arrive across separate Feed calls, so the
        // parser must keep its state between them.
        for (std::uint8_t b : c.input) single.push_back({b});
        ExpectEvents(c, single, "byte by byte");
        // split starts at 1 and stops before size, so neither half is ever empty.
        for (std::size_t split = 1; split < c.input.size(); ++split) {
            ExpectEvents(
                c,
                {std::vector<std::uint8_t>(c.input.begin(), c.input.begin() + static_cast<long>(split)),
                 std::vector<std::uint8_t>(c.input.begin() + static_cast<long>(split), c.input.end())},
                "in two");
        }
    }
}

// WindowSizeFrom is tested directly: a zero dimension falls back alone to 80 columns or 24 rows,
// each dimension clamps separately to 160 or 60, and small nonzero sizes such as 1x1 pass
// unchanged.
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
        EXPECT_EQ(TelnetParser::WindowSizeFrom(r.columns, r.rows), r.expected) << r.columns << "x" << r.rows;
    }
}

}  // namespace
}  // namespace tty::server
