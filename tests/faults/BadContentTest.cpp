// Hostile and unusual bytes in the animation file. The reader passes bytes through untouched
// (no decoding: that is the display's business), so each row fixes the outcome of the header
// check and, for a file that opens, the display text of a step and of each tick, byte for byte.
#include "FaultFixture.h"

#include <ostream>

#include <functional>

using namespace std::string_literals;

namespace {

enum class Outcome {
    Ready,             // opens; frames follow
    RejectedWithBox,   // first line without "--------": the warning sound and "Bad Anim File"
    RejectedSilently,  // "--------" but no repeat within 100 lines: closed, no sound, no box
};

struct ContentRow {
    const char* name;
    std::function<std::string()> make;
    Outcome outcome;
    int nFrameLines;                 // when Ready
    std::string step;                // what the first step shows, when Ready
    std::vector<std::string> ticks;  // what each tick shows until STOP, when Ready
};

const std::string kWide1(10000, '#');
const std::string kWide2 = [] {
    std::string s;
    for (int i = 0; i < 10000; ++i) s += static_cast<char>('0' + i % 10);
    return s;
}();
constexpr std::size_t k100MB = 100u * 1024u * 1024u;

// The first line ends with CR as the last byte of the reader's first 64 KiB and LF as the first
// byte of the next read: still a CR LF line end.
const std::string kSplitHeader = "--------" + std::string(65536 - 8 - 1, 'x');

const ContentRow kRows[] = {
    {"NulBytes", [] { return "--------\0a\nA\0B\n--------\0a\nC\0\0\n"s; }, Outcome::Ready, 1,
     "--------\0a\r\nA\0B\r\n"s, {"\r\n\r\nA\0B\r\n"s, "\r\n\r\nC\0\0\r\n"s}},
    {"InvalidUtf8",
     [] { return "-------- \xC3\x28 \xFF\n\x80\xBF\xF5\xC0\xAF\n-------- \xC3\x28 \xFF\n\xED\xA0\x80\n"s; },
     Outcome::Ready, 1, "-------- \xC3\x28 \xFF\r\n\x80\xBF\xF5\xC0\xAF\r\n"s,
     {"\r\n\r\n\x80\xBF\xF5\xC0\xAF\r\n"s, "\r\n\r\n\xED\xA0\x80\r\n"s}},
    {"Windows1252Accents",
     [] { return "-------- caf\xE9\n\xE0 la cr\xE8me br\xFBl\xE9\x65\n\x80\x9C\x9D\n-------- caf\xE9\n\xC7\xE0\n\xFF\n"s; },
     Outcome::Ready, 2, "-------- caf\xE9\r\n\xE0 la cr\xE8me br\xFBl\xE9\x65\r\n\x80\x9C\x9D\r\n"s,
     {"\r\n\r\n\xE0 la cr\xE8me br\xFBl\xE9\x65\r\n\x80\x9C\x9D\r\n"s, "\r\n\r\n\xC7\xE0\r\n\xFF\r\n"s}},
    {"CtrlZInsideTheSecondFrame",  // the frame it cuts is incomplete and never shows
     [] { return "--------\nA\nB\n--------\nC\x1A\nD\n--------\nE\nF\n"s; }, Outcome::Ready, 2,
     "--------\r\nA\r\nB\r\n", {"\r\n\r\nA\r\nB\r\n"}},
    {"CtrlZInsideTheFirstLine", [] { return "----\x1A----\n--------\n"s; }, Outcome::RejectedWithBox, -1, "", {}},
    {"CrOnly",  // no line ends at all: one line, so no repeat
     [] { return "--------\rA\rB\r--------\rC\rD\r"s; }, Outcome::RejectedSilently, -1, "", {}},
    {"CrLfAcrossTheReadBuffer",
     [] { return kSplitHeader + "\r\nA\r\n" + kSplitHeader + "\r\nB\r\n"; }, Outcome::Ready, 1,
     kSplitHeader + "\r\nA\r\n", {"\r\n\r\nA\r\n", "\r\n\r\nB\r\n"}},
    {"PngImage",
     [] {
         return "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0\x1F\xF3\xFF\x61"
                "\0\0\0\x0CIDATx\x9C\x63\x60\x18\x05\xA3\x60\x14\x8C\x02\x08\0\0\x04\x10\0\x01"
                "\x27\x6B\xB5\x5C\0\0\0\0IEND\xAE\x42\x60\x82"s;
     },
     Outcome::RejectedWithBox, -1, "", {}},
    {"Frame10000ColumnsWide",
     [] { return "--------\n" + kWide1 + "\n" + kWide2 + "\n--------\n" + kWide2 + "\n" + kWide1 + "\n"; },
     Outcome::Ready, 2, "--------\r\n" + kWide1 + "\r\n" + kWide2 + "\r\n",
     {"\r\n\r\n" + kWide1 + "\r\n" + kWide2 + "\r\n", "\r\n\r\n" + kWide2 + "\r\n" + kWide1 + "\r\n"}},
    {"SingleLineOf100MBWithTheMark",  // read whole, then no second line: no repeat
     [] { return "--------" + std::string(k100MB, 'x'); }, Outcome::RejectedSilently, -1, "", {}},
    {"SingleLineOf100MBWithoutTheMark", [] { return std::string(k100MB, 'x'); },
     Outcome::RejectedWithBox, -1, "", {}},
    // Two lines of hyphens: the second almost contains the first at every position. The search
    // for the first line must stay linear, or this takes days.
    {"TwoLinesOf100MBOfHyphens",
     [] { return std::string(k100MB / 3, '-') + "x\n" + std::string(2 * k100MB / 3, '-') + "\n"; },
     Outcome::RejectedSilently, -1, "", {}},
};

void PrintTo(const ContentRow& row, std::ostream* os) {
    *os << row.name;
}

class BadContentTest : public FaultTest, public ::testing::WithParamInterface<ContentRow> {};

TEST_P(BadContentTest, HasItsDefinedOutcome) {
    const ContentRow& row = GetParam();
    const std::string path = dir.Write("anim.txt", row.make());
    Choose(path);

    const auto boxes = LogEntries("MessageBox");
    const auto beeps = LogEntries("MessageBeep");
    switch (row.outcome) {
    case Outcome::Ready:
        ASSERT_TRUE(dlg.m_bFileOpen);
        EXPECT_EQ(dlg.m_strPath.Str(), path);
        EXPECT_EQ(dlg.m_nFrameLines, row.nFrameLines);
        EXPECT_TRUE(boxes.empty());
        break;
    case Outcome::RejectedWithBox:
        EXPECT_EQ(beeps, std::vector<std::string>{"MessageBeep 0x30"});
        EXPECT_EQ(boxes, std::vector<std::string>{"MessageBox Bad Anim File | zentrope | 0x0"});
        break;
    case Outcome::RejectedSilently:
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(beeps.empty());
        break;
    }
    if (row.outcome != Outcome::Ready) {
        EXPECT_FALSE(dlg.m_bFileOpen);
        EXPECT_FALSE(dlg.m_file.IsOpen());
        EXPECT_EQ(dlg.m_strPath.Str(), "");
        EXPECT_EQ(PathBox(), "");
        EXPECT_EQ(dlg.m_nFrameLines, -1);
        return;
    }

    fake.Click(IDC_STEP);
    EXPECT_EQ(Display(), row.step);

    Choose(path);  // again from the first frame
    fake.Click(IDC_PLAY);
    EXPECT_EQ(PlayToStop(), row.ticks);
    ExpectStoppedAndClosed();
}

INSTANTIATE_TEST_SUITE_P(Rows, BadContentTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ContentRow>& p) { return p.param.name; });

}  // namespace
