// CString: Find by bytes, byte-wise case-sensitive comparison; CFileException's message.
#include "CFileException.h"
#include "CString.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// One row of kFind. label names the row in failure traces; expected is the byte offset of the
// first match at or after start, or -1.
struct FindCase {
    const char* label;
    std::string text;
    std::string sub;
    int start;
    int expected;
};

// A start past the last match gives -1 (in StartPastLastMatch the match at 3 lies before 4). An
// empty needle matches at start while start is at most the length, so 3 in "abc" gives 3 but 4
// gives -1. A negative start gives -1 rather than searching from 0. NUL bytes, kept by the
// s-suffixed literals, count as ordinary bytes.
const FindCase kFind[] = {
    {"AtStart", "--------title", "--------", 0, 0},
    {"InMiddle", "ab--------cd", "--------", 0, 2},
    {"FirstOfTwo", "xx--------yy--------", "--------", 0, 2},
    {"SevenHyphensOnly", "-------x-------", "--------", 0, -1},
    {"WholeLineContainsItself", "== title ==", "== title ==", 0, 0},
    {"LongerNeedle", "abc", "abcd", 0, -1},
    {"CaseSensitive", "Hello", "hello", 0, -1},
    {"HighBytesExact", "caf\xC3\xA9", "\xC3\xA9", 0, 3},
    {"HighBytesCase", "\xE9t\xE9", "\xC9", 0, -1},
    {"StartSkipsFirst", "ab-ab", "ab", 1, 3},
    {"StartOnMatch", "ab-ab", "ab", 3, 3},
    {"StartPastLastMatch", "ab-ab", "ab", 4, -1},
    {"StartAtLength", "abc", "c", 3, -1},
    {"StartBeyondLength", "abc", "a", 4, -1},
    {"NegativeStart", "abc", "a", -1, -1},
    {"NulInText", "a\0b--------"s, "--------", 0, 3},
    {"NulInNeedle", "xa\0b"s, "a\0b"s, 0, 1},
    {"NulNeedleNotPrefix", "xa\0c"s, "a\0b"s, 0, -1},
    {"EmptyNeedle", "abc", "", 0, 0},
    {"EmptyNeedleFromStart", "abc", "", 2, 2},
    {"EmptyNeedleAtLength", "abc", "", 3, 3},
    {"EmptyNeedleBeyond", "abc", "", 4, -1},
    {"EmptyText", "", "--------", 0, -1},
    {"EmptyBoth", "", "", 0, 0},
};

// Each case runs with a std::string needle, then a CString needle and, when start is 0, the
// default start, so all three overloads must agree.
TEST(CStringFind, Substring) {
    for (const FindCase& c : kFind) {
        SCOPED_TRACE(c.label);
        const CString text(c.text);
        EXPECT_EQ(text.Find(c.sub, c.start), c.expected);
        EXPECT_EQ(text.Find(CString(c.sub), c.start), c.expected) << "with a CString needle";
        if (c.start == 0) {
            EXPECT_EQ(text.Find(c.sub), c.expected) << "default start";
        }
    }
}

// The text's bytes are a, NUL, b, CR, b at offsets 0 to 4. Find('b', 3) skips the b at 2 and finds
// 4; a start of 5 equals the length and finds nothing.
TEST(CStringFind, Character) {
    const CString text("a\0b\rb"s);
    EXPECT_EQ(text.Find('b'), 2);
    EXPECT_EQ(text.Find('b', 3), 4);
    EXPECT_EQ(text.Find('\0'), 1);
    EXPECT_EQ(text.Find('\r'), 3);
    EXPECT_EQ(text.Find('z'), -1);
    EXPECT_EQ(text.Find('a', 5), -1);
    EXPECT_EQ(text.Find('a', -3), -1);
}

TEST(CStringCompare, ByteWiseAndCaseSensitive) {
    struct Pair {
        std::string a, b;
        bool equal;
    };
    const Pair pairs[] = {
        {"abc", "abc", true},
        {"abc", "ABC", false},
        {"abc", "abc ", false},
        {"", "", true},
        {"a\0b"s, "a\0b"s, true},
        {"a\0b"s, "a\0c"s, false},
        {"a\0b"s, "a", false},
        {"\xE9", "\xC9", false},
        {"line\r", "line", false},
    };
    // Each pair is compared in both orders and with != as well, so the operators must be symmetric
    // and agree with each other.
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.a + " | " + p.b);
        const CString a(p.a);
        const CString b(p.b);
        EXPECT_EQ(a == b, p.equal);
        EXPECT_EQ(a != b, !p.equal);
        EXPECT_EQ(b == a, p.equal);
        // The C-string overload is skipped when b holds a NUL, since c_str() would cut b there and
        // compare only its prefix.
        if (p.b.find('\0') == std::string::npos) {
            EXPECT_EQ(a == p.b.c_str(), p.equal) << "against a C string";
        }
    }
}

TEST(CStringCompare, EmptyMeansNoValue) {
    CString path;
    EXPECT_TRUE(path == "");
    EXPECT_TRUE(path.IsEmpty());
    path = "/tmp/a.txt";
    EXPECT_FALSE(path == "");
    path.Empty();
    EXPECT_TRUE(path == "");
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)) == "");
    EXPECT_TRUE(CString("\0"s) != "") << "a NUL byte is a character";
    // A null C string is the empty string, in comparisons as in construction.
    const char* none = nullptr;
    EXPECT_TRUE(CString() == none);
    EXPECT_FALSE(CString("x") == none);
}

// b starts as a copy of a and then grows by a NUL and "z". a keeps its 3 bytes throughout, and a +
// "!" leaves a unchanged.
TEST(CStringValue, CopiesAreIndependentAndKeepNul) {
    CString a("x\0y"s);
    CString b = a;
    b += '\0';
    b += "z";
    EXPECT_EQ(a.GetLength(), 3);
    EXPECT_EQ(b.GetLength(), 5);
    EXPECT_EQ(b.Str(), "x\0y\0z"s);
    EXPECT_EQ((a + "!").Str(), "x\0y!"s);
    EXPECT_EQ(a.Str(), "x\0y"s);
}

TEST(CFileExceptionMessage, NamesTheFile) {
    const std::string name = "/home/u/mes anims/d\xC3\xA9mo \"1\".txt";
    const int causes[] = {CFileException::genericException, CFileException::fileNotFound,
                          CFileException::accessDenied,     CFileException::sharingViolation,
                          CFileException::badSeek,          CFileException::hardIO,
                          CFileException::endOfFile,        CFileException::none};
    // Every cause, none included, must name the file in its message.
    for (const int cause : causes) {
        SCOPED_TRACE(cause);
        // 5 is passed as the OS error code; the name holds spaces, quotes and non-ASCII bytes, all
        // of which must appear unchanged in the message.
        const CFileException e(cause, 5, CString(name));
        const CString text = e.GetErrorMessage();
        EXPECT_NE(text.Find(name), -1) << text.Str();
        // Being longer than the name plus 5 characters shows that the message adds words of its
        // own around the name.
        EXPECT_GT(text.GetLength(), static_cast<int>(name.size()) + 5) << "says what went wrong";
    }
    // A read error and a missing file are told apart.
    EXPECT_FALSE(CFileException(CFileException::hardIO, 5, "f").GetErrorMessage() ==
                 CFileException(CFileException::fileNotFound, 2, "f").GetErrorMessage());
}

}  // namespace
