// The bytes of a frame as the display shows them.
#include "FrameText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the decoding table: a line's raw bytes and the UTF-16 text the display must show for
// them, with the name as the row's label.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string shown;
};

// Rows print as their names in test listings.
void PrintTo(const DecodeCase& row, std::ostream* os) {
    *os << row.name;
}

// Each DecodeCase row becomes its own test instance, named after the row by the lambda at the end
// of the instantiation.
class DecodeLineTest : public ::testing::TestWithParam<DecodeCase> {};

}  // namespace

TEST_P(DecodeLineTest, ShowsTheLineAsItsAuthorSawIt) {
    const DecodeCase& c = GetParam();
    // The expected text goes through QString so that a mismatch prints as readable text;
    // fromStdU16String keeps surrogate pairs such as the emoji of the Utf8 row.
    EXPECT_EQ(FrameText::decodeLine(c.bytes), QString::fromStdU16String(c.shown));
}

// The naming lambda turns each row's name into the test name, so row names must stay unique and be
// valid test identifiers.
INSTANTIATE_TEST_SUITE_P(
    Lines, DecodeLineTest,
    ::testing::Values(DecodeCase{"Ascii", "  /\\_/\\  ", u"  /\\_/\\  "},
                      DecodeCase{"Utf8", "caf\xC3\xA9 \xE2\x94\x80\xF0\x9F\x98\x80", u"café ─😀"},
                      DecodeCase{"Cp1252WhenNotUtf8", "caf\xE9 \x80 \x93\x94 \xFF", u"café € “” ÿ"},
                      DecodeCase{"Cp1252UndefinedBytesKeepTheirC1Point", "\x81\x8D\x8F\x90\x9D",
                                 u"\u0081\u008D\u008F\u0090\u009D"},
                      DecodeCase{"OneBadByteMakesTheWholeLineCp1252", "\xC3\xA9\xE9", u"Ã©é"},
                      DecodeCase{"OverlongUtf8IsNotUtf8", "\xC0\xAF", u"À¯"},
                      DecodeCase{"SurrogateInUtf8IsNotUtf8", "\xED\xA0\x80", u"í\u00A0€"},
                      DecodeCase{"TruncatedUtf8IsNotUtf8", "ab\xE2\x94", u"abâ”"},
                      DecodeCase{"ControlsShowAsSpacesButTab", std::string("a\rb\0c\x01\x1F\td\ne", 11),
                                 u"a b c  \td e"},
                      DecodeCase{"UnicodeSeparatorsDoNotBreakTheLine",
                                 "a\xE2\x80\xA8"
                                 "b\xE2\x80\xA9"
                                 "c",
                                 u"a b c"}),
    [](const auto& row) { return std::string(row.param.name); });

// Only a CR LF pair ends a line: a lone CR or LF stays in its line and shows as a space, and text
// ending in CR LF leaves an empty last line. For "\r\r\n\n", the CR before the pair becomes the
// first line " " and the lone LF becomes the second line " ".
TEST(SplitLines, OnlyCrLfBreaksALine) {
    struct Case {
        std::string text;
        QStringList lines;
    } cases[] = {
        {"", {""}},
        {"A\r\nB\r\n", {"A", "B", ""}},
        {"\r\n\r\nA\r\n", {"", "", "A", ""}},
        {"A\rB\r\n", {"A B", ""}},
        {"A\nB", {"A B"}},
        {"\r\r\n\n", {" ", " "}},
    };
    for (const Case& c : cases) {
        // The input is printed with any failure, so the cases in this loop can be told apart.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FrameText::splitLines(c.text), c.lines);
    }
}
