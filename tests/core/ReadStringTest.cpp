// The text rules of CStdioFile::ReadString and the rewind, over real files.
//
// Every small case runs with the ordinary read and again with reads cut to 1, 2 and 3 bytes
// (through the read seam), so that each CR, LF and 0x1A also meets a buffer boundary.
#include "CStdioFile.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

using namespace std::string_literals;

namespace {

// The read size that ChunkedRead allows; 0 means the ordinary read is used and ChunkedRead is
// never installed.
std::size_t g_nChunk = 0;

// Installed as CStdioFile's read seam. Each call returns at most g_nChunk bytes, so a CR and its
// LF can land in different reads.
ssize_t ChunkedRead(int fd, void* buf, std::size_t count) {
    return ::read(fd, buf, std::min(count, g_nChunk));
}

// Reads every line. Each call gets a string holding stale text, which must be replaced; after
// the end, the string must be empty and a further call must still report the end.
std::vector<std::string> ReadAll(CStdioFile& file) {
    std::vector<std::string> lines;
    CString s;
    for (;;) {
        // Refilled before every call, so a ReadString that failed to assign its string would leave
        // this text in the result.
        s = "stale text";
        if (!file.ReadString(s)) {
            break;
        }
        lines.push_back(s.Str());
    }
    EXPECT_TRUE(s.IsEmpty()) << "the string at the end of the file: " << s.Str();
    s = "stale text";
    EXPECT_EQ(file.ReadString(s), FALSE) << "a second read at the end";
    EXPECT_TRUE(s.IsEmpty());
    return lines;
}

struct TextCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// Lets gtest print a case by its name rather than its bytes when it reports a parameter.
std::ostream& operator<<(std::ostream& os, const TextCase& c) {
    return os << c.name;
}

// Each row gives the file's bytes and the lines ReadString must return. Only LF ends a line, and
// only a CR directly before it is dropped: CrCrLf yields "a\r". A lone CR stays as data. A 0x1A
// ends the file wherever it stands, even first or right after a CR. A last line needs no LF, but a
// final LF adds no empty line, so "\n" gives one empty line. NUL and high bytes pass through
// unchanged.
const TextCase kTextCases[] = {
    {"Lf", "a\nb\n", {"a", "b"}},
    {"CrLf", "a\r\nb\r\n", {"a", "b"}},
    {"MixedEnds", "a\r\nb\nc\r\n", {"a", "b", "c"}},
    {"LoneCrStaysInLine", "a\rb\n", {"a\rb"}},
    {"CrOnlyFileIsOneLine", "a\rb\rc", {"a\rb\rc"}},
    {"CrCrLf", "a\r\r\nb", {"a\r", "b"}},
    {"LfCr", "a\n\rb\n", {"a", "\rb"}},
    {"CrAtEndOfFile", "a\nb\r", {"a", "b\r"}},
    {"LoneCrFile", "\r", {"\r"}},
    {"CtrlZEndsFile", "a\nb\x1A" "c\nd\n", {"a", "b"}},
    {"CtrlZFirstByte", "\x1A" "a\nb\n", {}},
    {"CtrlZAfterCr", "a\r\x1A\nb\n", {"a\r"}},
    {"CtrlZAfterLf", "a\n\x1A" "b", {"a"}},
    {"CtrlZTwice", "a\x1A" "b\x1A" "c", {"a"}},
    {"LastLineWithoutLf", "a\nlast", {"a", "last"}},
    {"EmptyLinesAreLines", "\n\na\n\n", {"", "", "a", ""}},
    {"SingleLf", "\n", {""}},
    {"SingleCrLf", "\r\n", {""}},
    {"EmptyFile", "", {}},
    {"NulKept", "a\0b\nc\0\n\0\r\n"s, {"a\0b"s, "c\0"s, "\0"s}},
    {"BytesUnconverted", "\xE9t\xE9\n\xFF\xFE\x80\n", {"\xE9t\xE9", "\xFF\xFE\x80"}},
};

// The parameter pairs a text case with a chunk size: 0 for whole reads, otherwise 1, 2 or 3 bytes
// per read.
class ReadStringText : public ::testing::TestWithParam<std::tuple<TextCase, std::size_t>> {
protected:
    void SetUp() override {
        g_nChunk = std::get<1>(GetParam());
        if (g_nChunk != 0) {
            CStdioFile::SetReadFunctionForTesting(&ChunkedRead);
        }
    }
    // The seam is set through a static member shared by every CStdioFile, so it is reset after
    // every test.
    void TearDown() override { CStdioFile::SetReadFunctionForTesting(nullptr); }
    TempDir m_dir;
};

TEST_P(ReadStringText, GivesTheLines) {
    const TextCase& c = std::get<0>(GetParam());
    const std::string path = m_dir.Write("anim.txt", c.bytes);
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CStdioFile::modeRead | CStdioFile::typeText));
    EXPECT_EQ(ReadAll(file), c.lines);
}

TEST_P(ReadStringText, RewindGivesTheSameLinesAgain) {
    const TextCase& c = std::get<0>(GetParam());
    const std::string path = m_dir.Write("anim.txt", c.bytes);
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CStdioFile::modeRead | CStdioFile::typeText));
    ReadAll(file);  // to the end, past any 0x1A
    // Seek returns the new position, which is 0 after a rewind to the beginning.
    EXPECT_EQ(file.Seek(0, CStdioFile::begin), 0u);
    EXPECT_EQ(ReadAll(file), c.lines);
    // A rewind in the middle of the file, after the first line only.
    file.Seek(0, CStdioFile::begin);
    CString first;
    file.ReadString(first);
    // This rewind must drop what the first read left buffered, or ReadAll would start at the
    // second line.
    file.Seek(0, CStdioFile::begin);
    EXPECT_EQ(ReadAll(file), c.lines);
}

std::string CaseName(const ::testing::TestParamInfo<ReadStringText::ParamType>& p) {
    const std::size_t chunk = std::get<1>(p.param);
    return std::string(std::get<0>(p.param).name) +
           (chunk == 0 ? "_FullReads" : "_ReadsOf" + std::to_string(chunk));
}

// 21 text cases times 4 chunk sizes make 84 instances of each of the two tests above; CaseName
// gives names such as Lf_ReadsOf2.
INSTANTIATE_TEST_SUITE_P(Cases, ReadStringText,
                         ::testing::Combine(::testing::ValuesIn(kTextCases),
                                            ::testing::Values(std::size_t{0}, std::size_t{1},
                                                              std::size_t{2}, std::size_t{3})),
                         CaseName);

// Lines longer than the reader's 64 KiB buffer, and line ends standing on its boundary.
constexpr std::size_t k64K = 64 * 1024;

struct LongCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

std::vector<LongCase> LongCases() {
    // At 200000 bytes, big is longer than three 64 KiB buffers (3 x 65536 = 196608), so a single
    // line spans more than three fills. ManyShortLinesAcrossBuffers is 196608 LFs, which give as
    // many empty lines.
    const std::string big(200 * 1000, 'x');
    // After b64, the next byte (an LF or a 0x1A) is the first of the second 64 KiB.
    const std::string b64(k64K, 'y');
    // With b64m1 before them, a CR is byte 65535 and its LF byte 65536, the last of the first 64
    // KiB and the first of the next. The CR must therefore wait for the next fill to learn whether
    // it is dropped.
    const std::string b64m1(k64K - 1, 'z');
    return {
        {"LongLineWithLf", big + "\ntail\n", {big, "tail"}},
        {"LongLastLineWithoutLf", "head\n" + big, {"head", big}},
        {"LongCrLfLines", big + "\r\n" + big + "\r\n", {big, big}},
        {"CrLfSplitAtBoundary", b64m1 + "\r\nnext\n", {b64m1, "next"}},
        {"LfFirstByteOfSecondBuffer", b64 + "\nnext", {b64, "next"}},
        {"CtrlZFirstByteOfSecondBuffer", b64 + "\x1A" "after\n", {b64}},
        {"CrAtBoundaryThenCtrlZ", b64m1 + "\r\x1A" "after\n", {b64m1 + "\r"}},
        {"LoneCrAtBoundary", b64m1 + "\rrest\n", {b64m1 + "\rrest"}},
        {"ManyShortLinesAcrossBuffers", std::string(3 * k64K, '\n'),
         std::vector<std::string>(3 * k64K, "")},
    };
}

// Each long case is read through once and then again after a rewind, with ordinary reads only.
TEST(ReadStringLong, ReadsLongLinesWhole) {
    TempDir dir;
    for (const LongCase& c : LongCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("long.txt", c.bytes);
        CStdioFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CStdioFile::modeRead | CStdioFile::typeText));
        const std::vector<std::string> lines = ReadAll(file);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // EXPECT_TRUE with the lengths, rather than EXPECT_EQ, so that a mismatch does not
            // print 200000-byte strings.
            EXPECT_TRUE(lines[i] == c.lines[i]) << "line " << i << ": length " << lines[i].size()
                                                << ", expected " << c.lines[i].size();
        }
        file.Seek(0, CStdioFile::begin);
        EXPECT_TRUE(ReadAll(file) == c.lines) << "after the rewind";
    }
}

TEST(ReadStringSeek, RewindAfterCtrlZClearsTheEnd) {
    TempDir dir;
    const std::string path = dir.Write("z.txt", "one\ntwo\x1A" "three\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CStdioFile::modeRead | CStdioFile::typeText));
    // Three rounds show that each rewind clears the end set by the 0x1A, not only the first
    // rewind.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(ReadAll(file), (std::vector<std::string>{"one", "two"}));
        file.Seek(0, CStdioFile::begin);
    }
}

TEST(ReadStringSeek, ReopenStartsAtTheFirstLine) {
    TempDir dir;
    const std::string a = dir.Write("a.txt", "a1\na2\n");
    const std::string b = dir.Write("b.txt", "b1\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(a.c_str(), CStdioFile::modeRead | CStdioFile::typeText));
    CString s;
    ASSERT_TRUE(file.ReadString(s));
    // Opening another file on the same object drops the first one's buffered bytes.
    ASSERT_TRUE(file.Open(b.c_str(), CStdioFile::modeRead | CStdioFile::typeText));
    EXPECT_EQ(ReadAll(file), (std::vector<std::string>{"b1"}));
    // The first file was released by that open.
    CStdioFile other;
    // This open succeeds only if the reopen above released a.txt, since a file that is held
    // refuses any other CStdioFile.
    EXPECT_TRUE(other.Open(a.c_str(), CStdioFile::modeRead | CStdioFile::typeText));
}

TEST(ReadStringClosed, ClosedFileReadsNothing) {
    CStdioFile never;
    CString s = "stale";
    // A file that was never opened reports the end at once and still empties the string.
    EXPECT_EQ(never.ReadString(s), FALSE);
    EXPECT_TRUE(s.IsEmpty());

    TempDir dir;
    const std::string path = dir.Write("c.txt", "line\nmore\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CStdioFile::modeRead | CStdioFile::typeText));
    ASSERT_TRUE(file.ReadString(s));  // the rest of the file now waits in the buffer
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    s = "stale";
    // Close also drops the buffered rest of the file, so nothing more comes out of it.
    EXPECT_EQ(file.ReadString(s), FALSE);
    EXPECT_TRUE(s.IsEmpty());
}

}  // namespace
