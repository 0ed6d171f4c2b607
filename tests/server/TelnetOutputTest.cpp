// What the server writes, escaped for the telnet stream.
#include "TelnetOutput.h"

#include <gtest/gtest.h>

namespace tty::server {
namespace {

TEST(TelnetOutput, EscapesIacAndBareCarriageReturns) {
    using namespace std::string_literals;
    struct Row {
        std::string in, out;
    };
    // Each 0xFF doubles, and a CR not followed by LF, even one at the input's end, gains a NUL;
    // the s suffix keeps those embedded NULs, which a plain literal would cut off.
    const Row rows[] = {
        {"", ""},
        {"plain \x1b[2J", "plain \x1b[2J"},
        {"\xff", "\xff\xff"},
        {"a\xff\xff"
         "b",
         "a\xff\xff\xff\xff"
         "b"},
        {"line\r\n", "line\r\n"},
        {"bare\rcr", "bare\r\0cr"s},
        {"end\r", "end\r\0"s},
        {"\r\r\n", "\r\0\r\n"s},
        {"\xc3\xa9", "\xc3\xa9"},  // UTF-8 never holds 0xFF
    };
    for (const Row& r : rows) {
        // A nonempty start shows that the escaping appends to the string rather than replacing it.
        std::string out = "x";
        AppendTelnetEscaped(out, r.in);
        EXPECT_EQ(out, "x" + r.out) << testing::PrintToString(r.in);
    }
}

}  // namespace
}  // namespace tty::server
