// The keys a viewer may press, and everything else read without effect.
#include "ViewerKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentrope::server {
namespace {

// Feeds the bytes to one decoder one at a time and adds a letter for each key it returns; a byte
// whose feed result tests false, such as part of an unfinished escape sequence, adds nothing.
std::string keysOf(const std::string& bytes) {
    ViewerKeyDecoder decoder;
    std::string out;
    for (char c : bytes) {
        if (const auto key = decoder.feed(static_cast<std::uint8_t>(c))) {
            // Indexed by the key's integer value, so the names must stay in the order of the
            // enumerators' values.
            static const char* const kNames[] = {"P", "L", "R", "+", "-", "Q"};
            out += kNames[static_cast<int>(*key)];
        }
    }
    return out;
}

TEST(ViewerKeyDecoder, KeysFromTheBytesTerminalsSend) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string keys;
    };
    // In the last row the forty digits make the CSI overlong; it is abandoned and the q after it
    // is read as a plain q.
    const Row rows[] = {
        {"space, plus, minus, q", " +-q", "P+-Q"},
        {"Ctrl-C", "\x03", "Q"},
        {"arrows, normal and application mode", "\x1b[C\x1b[D\x1bOC\x1bOD", "RLRL"},
        {"keypad plus and minus in application mode", "\x1bOk\x1bOm", "+-"},
        {"modified arrows are not steps", "\x1b[1;5C\x1b[1;2D", ""},
        {"up, down, Home, End, F1 do nothing", "\x1b[A\x1b[B\x1b[H\x1b[1~\x1bOP", ""},
        {"a CSI ending in q is not q", "\x1b[1;5q", ""},
        {"Alt-q is not q", "\x1bq", ""},
        {"escape twice, then an arrow", "\x1b\x1b[C", "R"},
        {"other letters, Enter, Ctrl-D", "Qxyz\r\n\x04", ""},
        {"a runaway sequence ends and the stream goes on", "\x1b[" + std::string(40, '1') + "q", "Q"},
    };
    for (const Row& r : rows) EXPECT_EQ(keysOf(r.bytes), r.keys) << r.name;
}

}  // namespace
}  // namespace zentrope::server
